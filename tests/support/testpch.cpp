// The unit that carries the test programs' precompiled GoogleTest header (tests/CMakeLists.txt).
