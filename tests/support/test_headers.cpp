// Compiles the test programs' precompiled headers (see lk_test_compile_setup);
// the program itself has no tests.
