# Record reading with no field access.
NR % 1000 == 0
