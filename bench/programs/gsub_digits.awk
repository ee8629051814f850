# Substitution by a regexp on every record, every record printed.
# input: service
{ gsub(/[0-9]+/, "#"); print }
