# Duplicate lines dropped: short lines, a few hundred thousand distinct.
# input: shortlines
!seen[$0]++
