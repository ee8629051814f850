# One line per unit-test executable: doro_unit_test(<module>_test <libraries>)
