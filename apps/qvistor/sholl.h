#pragma once

namespace QvApp {

// `qvistor sholl PROJECT VERTEX STEP`: the Sholl analysis of the neuron holding VERTEX with
// shells STEP apart, written with its picture to the documents folder; argv[0] is the
// command; returns the exit code.
int Sholl(int argc, char** argv);

}  // namespace QvApp
