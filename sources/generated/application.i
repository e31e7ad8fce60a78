// The application shell: the execution driver, the application object and Core.
%{
#include "core.h"
#include "executiondriver.h"
#include "qvapplication.h"
%}

class ExecutionDriver {
public:
    // Makes its application object; the delete export stops the worker and the window first.
    ExecutionDriver();
    ~ExecutionDriver();
};

class qvApplication {
public:
    qvApplication();
    ~qvApplication();
};

class Core {
public:
    Core();
    // Without a window only the libraries and the card manager are built.
    Core(glm::ivec2 size, bool hasWindow = true);
    ~Core();
};
