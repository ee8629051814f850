# Usage, version and licence texts, and how option scanning ends.

--- text LICENCE
Copyright (c) 2026 The doro developers.

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions.

The above copyright notice and this permission notice shall be included in all
copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT.  See the file LICENSE
that comes with doro for the whole text.
--- text USAGE
Usage: doro [POSIX or Veza style options] -f progfile [--] file ...
	doro [POSIX or Veza style options] [--] "program" file ...
POSIX options:		Veza long options:
	-f progfile		--file=progfile
	-F fs			--field-separator=fs
	-v var=val		--assign=var=val
	-m[fr] val
	-W compat		--compat
	-W copyleft		--copyleft
	-W copyright		--copyright
	-W help			--help
	-W lint			--lint
	-W lint-old		--lint-old
	-W posix		--posix
	-W re-interval		--re-interval
	-W source=program-text	--source=program-text
	-W traditional		--traditional
	-W usage		--usage
	-W version		--version

To report bugs, see node `Bugs' in `doro.info', which
is section `Reporting Problems and Bugs' in the
printed version.

# -- texts
=== --version, -W version and an abbreviation print the version line and the licence
--- args: --version
--- args: -W version
--- args: --vers
--- stdout
Veza Awk 3.0.6
<<LICENCE>>
--- status: 0
=== --copyleft and -Wcopyright print the licence
--- args: --copyleft
--- args: -Wcopyright
--- stdout
<<LICENCE>>
--- status: 0
=== --usage, --help and -W usage go to standard output with status 0
--- args: --usage
--- args: --help
--- args: -W usage
--- stdout
<<USAGE>>
--- status: 0
=== no arguments at all: usage on standard error, status 1
--- args: 
--- stderr
<<USAGE>>
--- status: 1
=== options but no program: usage, status 1
--- args: --lint
--- stderr
<<USAGE>>
--- status: 1

# -- -v errors
=== a -v name starting with a digit
--- args: -v 1x=2 'BEGIN { }'
--- stderr
doro: `1x=2' argument to `-v' not in `var=value' form
<<USAGE>>
--- status: 1
=== a -v without an equals sign
--- args: -v abc 'BEGIN { }'
--- stderr
doro: `abc' argument to `-v' not in `var=value' form
<<USAGE>>
--- status: 1
=== --assign has the same check
--- args: --assign=a-b=1 'BEGIN { }'
--- stderr
doro: `a-b=1' argument to `-v' not in `var=value' form
<<USAGE>>
--- status: 1
=== -v with an empty name
--- args: -v =1 'BEGIN { }'
--- stderr
doro: `=1' argument to `-v' not in `var=value' form
<<USAGE>>
--- status: 1

# -- scanning
=== an unknown -W name is reported and ignored
--- args: -W frobnicate --version
--- stdout
Veza Awk 3.0.6
<<LICENCE>>
--- stderr
doro: option `-W frobnicate' unrecognized, ignored
--- status: 0
=== an unrecognized option without a program stops at the usage
--- args: -q
--- stderr
<<USAGE>>
--- status: 1
=== -f as the last argument is reported outside POSIX mode, then usage
--- args: -f
--- stderr
doro: option requires an argument -- f
<<USAGE>>
--- status: 1
=== in POSIX mode the scanner reports the missing argument once
--- args: --posix -f
--- stderr
doro: option requires an argument -- f
<<USAGE>>
--- status: 1
=== an ambiguous long option stops scanning: no program
--- args: --l
--- args: --c
--- stderr
<<USAGE>>
--- status: 1
=== -m with a bad argument warns always
--- args: -m xyz --version
--- stdout
Veza Awk 3.0.6
<<LICENCE>>
--- stderr
doro: warning: -m option usage: `-m[fr] nnn'
--- status: 0
=== -m with one letter consumes the next argument
--- args: -m f 4096 --version
--- stdout
Veza Awk 3.0.6
<<LICENCE>>
--- status: 0
=== -m is irrelevant under --lint
--- args: --lint -mr 1024 --version
--- stdout
Veza Awk 3.0.6
<<LICENCE>>
--- stderr
doro: warning: -m[fr] option irrelevant in doro
--- status: 0
=== an empty --source is ignored with a warning
--- args: --source= --version
--- stdout
Veza Awk 3.0.6
<<LICENCE>>
--- stderr
doro: warning: empty argument to --source ignored
--- status: 0
=== --posix with --traditional warns
--- args: --traditional --posix --version
--- stdout
Veza Awk 3.0.6
<<LICENCE>>
--- status: 0
