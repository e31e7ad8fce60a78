/* A library for the on-demand loader's tests: one function and the variable it changes. */
int qv_fixture_counter = 7;

int QvFixtureBump(int by) {
    qv_fixture_counter += by;
    return qv_fixture_counter;
}
