// The rules every export follows: the object handle is checked, no exception crosses the
// boundary, size_t crosses as a checked 32-bit count, and objects handed to the host are
// recorded in a checked build.

%insert(runtime) %{
#include "bindings/bindingsruntime.h"
#include "bindings/handlecheck.h"
#include "bindings/framethreadcheck.h"
#include "bindings/nullargument.h"
#include "bindings/rangeargument.h"
#include <stdexcept>
%}

%include <std_string.i>

// The object acted on: null is reported (a delete or a field setter does nothing instead), and
// so is the delete of an object the engine handed out. Exports that use OpenGL are refused off
// the frame thread. The call's scope lets a delete that went through forget its handle.
%typemap(check, canthrow=1) SWIGTYPE *self %{
  if (!QvBindings::CheckHandle<QvBindings::RoleOf("$symname")>($1, "$*1_ltype", "CSharp_$symname")) return $null;
  if (!QvBindings::CheckFrameThreadIf<QvBindings::NeedsFrameThread("$symname")>("CSharp_$symname")) return $null;
  [[maybe_unused]] auto qvCall = QvBindings::EnterCall<QvBindings::RoleOf("$symname")>($1);
%}

// The host hands over an object of its own that the engine keeps without owning it: getters
// that hand it back leave it the host's to delete.
%typemap(check) SWIGTYPE *hostKept "QvBindings::EngineHandles::NoteHostKept($1);"

// A null reference argument, in the wording the host's messages use.
// A checked build also refuses a deleted or foreign object here.
%typemap(in, canthrow=1) SWIGTYPE & %{
  $1 = ($1_ltype)$input;
  if (!$1) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "$1_type type is null", 0);
    return $null;
  }
  if (!QvBindings::CheckArgument($1, "$1_type")) return $null;
%}
%typemap(in, canthrow=1) SWIGTYPE ($&1_type argp) %{
  argp = ($&1_ltype)$input;
  if (!argp) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "Attempt to dereference null $1_type", 0);
    return $null;
  }
  if (!QvBindings::CheckArgument(argp, "$1_type")) return $null;
  $1 = *argp;
%}

// Constructed objects and by-value results belong to the host from here on.
%typemap(out) SWIGTYPE * %{
  $result = (void *)$1;
  QvBindings::RecordPointerResult<QvBindings::RoleOf("$symname")>($1);
%}
// A reference result (a list's element in place, say) is an address inside its owner.
%typemap(out) SWIGTYPE & %{
  $result = (void *)$1;
  QvBindings::RecordPointerResult<QvBindings::RoleOf("$symname")>($1);
%}
// The local result is moved into the host's copy (a raster's buffer and reservation are not
// counted up and down again).
%typemap(out) SWIGTYPE %{
  $result = new $1_ltype(std::move(($1_ltype &)$1));
  QvBindings::AdoptHandle(($1_ltype *)$result);
%}
%typemap(newfree) SWIGTYPE * "QvBindings::AdoptHandle($1);"

// size_t crosses as an unsigned 32-bit count; a result that does not fit is reported.
%apply unsigned int { size_t };
%apply const unsigned int & { const size_t & };
%typemap(out, canthrow=1) size_t %{
  if (!QvBindings::FitsHostCount($1)) return $null;
  $result = (unsigned int)$1;
%}
%typemap(csout, excode=SWIGEXCODE) size_t {
    uint ret = $imcall;$excode
    return ret;
  }

// No exception leaves an export. The container checks throw out_of_range (the parameter's
// name as the text) and invalid_argument, the export helpers also NullArgument (a null the
// typemaps cannot see) and RangeArgument (the parameter and the reason); anything else goes
// to the application callback.
%feature("except", canthrow=1) %{
  try {
    $action
  } catch (const QvBindings::RangeArgument& e) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentOutOfRangeException, e.what(), e.Parameter());
    return $null;
  } catch (const std::out_of_range& e) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentOutOfRangeException, 0, e.what());
    return $null;
  } catch (const QvBindings::NullArgument& e) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, e.what(), 0);
    return $null;
  } catch (const std::invalid_argument& e) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentException, e.what(), "");
    return $null;
  } catch (const std::exception& e) {
    SWIG_CSharpSetPendingException(SWIG_CSharpApplicationException, e.what());
    return $null;
  } catch (...) {
    SWIG_CSharpSetPendingException(SWIG_CSharpApplicationException, "unknown exception in the engine");
    return $null;
  }
%}

%include "hosthelpers.i"
