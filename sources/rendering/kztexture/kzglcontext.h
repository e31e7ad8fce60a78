#pragma once
// Whether this thread has a current OpenGL context. GL objects owned by C++ objects
// are deleted only then: a destructor running after the context is gone must not call GL.
namespace KZ {
bool HasCurrentGLContext();
}
