// The host side of the runtime, in the generated C# module: it registers the exception and
// string callbacks on first use and raises a recorded error after the export returns.
%pragma(csharp) imclasscode=%{
  protected class SWIGExceptionHelper {
    public delegate void ExceptionDelegate(string message);
    public delegate void ExceptionArgumentDelegate(string message, string paramName);

    static ExceptionDelegate applicationDelegate = new ExceptionDelegate(SetApplication);
    static ExceptionDelegate arithmeticDelegate = new ExceptionDelegate(SetArithmetic);
    static ExceptionDelegate divideByZeroDelegate = new ExceptionDelegate(SetDivideByZero);
    static ExceptionDelegate indexOutOfRangeDelegate = new ExceptionDelegate(SetIndexOutOfRange);
    static ExceptionDelegate invalidCastDelegate = new ExceptionDelegate(SetInvalidCast);
    static ExceptionDelegate invalidOperationDelegate = new ExceptionDelegate(SetInvalidOperation);
    static ExceptionDelegate ioDelegate = new ExceptionDelegate(SetIO);
    static ExceptionDelegate nullReferenceDelegate = new ExceptionDelegate(SetNullReference);
    static ExceptionDelegate outOfMemoryDelegate = new ExceptionDelegate(SetOutOfMemory);
    static ExceptionDelegate overflowDelegate = new ExceptionDelegate(SetOverflow);
    static ExceptionDelegate systemDelegate = new ExceptionDelegate(SetSystem);
    static ExceptionArgumentDelegate argumentDelegate = new ExceptionArgumentDelegate(SetArgument);
    static ExceptionArgumentDelegate argumentNullDelegate = new ExceptionArgumentDelegate(SetArgumentNull);
    static ExceptionArgumentDelegate argumentOutOfRangeDelegate = new ExceptionArgumentDelegate(SetArgumentOutOfRange);

    [global::System.Runtime.InteropServices.DllImport("$dllimport", EntryPoint="SWIGRegisterExceptionCallbacks_$module")]
    public static extern void SWIGRegisterExceptionCallbacks_$module(
        ExceptionDelegate application, ExceptionDelegate arithmetic, ExceptionDelegate divideByZero,
        ExceptionDelegate indexOutOfRange, ExceptionDelegate invalidCast, ExceptionDelegate invalidOperation,
        ExceptionDelegate io, ExceptionDelegate nullReference, ExceptionDelegate outOfMemory,
        ExceptionDelegate overflow, ExceptionDelegate system);

    [global::System.Runtime.InteropServices.DllImport("$dllimport", EntryPoint="SWIGRegisterExceptionArgumentCallbacks_$module")]
    public static extern void SWIGRegisterExceptionArgumentCallbacks_$module(
        ExceptionArgumentDelegate argument, ExceptionArgumentDelegate argumentNull,
        ExceptionArgumentDelegate argumentOutOfRange);

    static void SetApplication(string m) { SWIGPendingException.Set(new global::System.ApplicationException(m, SWIGPendingException.Retrieve())); }
    static void SetArithmetic(string m) { SWIGPendingException.Set(new global::System.ArithmeticException(m, SWIGPendingException.Retrieve())); }
    static void SetDivideByZero(string m) { SWIGPendingException.Set(new global::System.DivideByZeroException(m, SWIGPendingException.Retrieve())); }
    static void SetIndexOutOfRange(string m) { SWIGPendingException.Set(new global::System.IndexOutOfRangeException(m, SWIGPendingException.Retrieve())); }
    static void SetInvalidCast(string m) { SWIGPendingException.Set(new global::System.InvalidCastException(m, SWIGPendingException.Retrieve())); }
    static void SetInvalidOperation(string m) { SWIGPendingException.Set(new global::System.InvalidOperationException(m, SWIGPendingException.Retrieve())); }
    static void SetIO(string m) { SWIGPendingException.Set(new global::System.IO.IOException(m, SWIGPendingException.Retrieve())); }
    static void SetNullReference(string m) { SWIGPendingException.Set(new global::System.NullReferenceException(m, SWIGPendingException.Retrieve())); }
    static void SetOutOfMemory(string m) { SWIGPendingException.Set(new global::System.OutOfMemoryException(m, SWIGPendingException.Retrieve())); }
    static void SetOverflow(string m) { SWIGPendingException.Set(new global::System.OverflowException(m, SWIGPendingException.Retrieve())); }
    static void SetSystem(string m) { SWIGPendingException.Set(new global::System.SystemException(m, SWIGPendingException.Retrieve())); }
    static void SetArgument(string m, string p) { SWIGPendingException.Set(new global::System.ArgumentException(m, p, SWIGPendingException.Retrieve())); }
    static void SetArgumentNull(string m, string p) {
      global::System.Exception e = SWIGPendingException.Retrieve();
      if (e != null) m = m + " Inner Exception: " + e.Message;
      SWIGPendingException.Set(new global::System.ArgumentNullException(p, m));
    }
    static void SetArgumentOutOfRange(string m, string p) {
      global::System.Exception e = SWIGPendingException.Retrieve();
      if (e != null) m = m + " Inner Exception: " + e.Message;
      SWIGPendingException.Set(new global::System.ArgumentOutOfRangeException(p, m));
    }

    static SWIGExceptionHelper() {
      SWIGRegisterExceptionCallbacks_$module(applicationDelegate, arithmeticDelegate, divideByZeroDelegate,
          indexOutOfRangeDelegate, invalidCastDelegate, invalidOperationDelegate, ioDelegate,
          nullReferenceDelegate, outOfMemoryDelegate, overflowDelegate, systemDelegate);
      SWIGRegisterExceptionArgumentCallbacks_$module(argumentDelegate, argumentNullDelegate, argumentOutOfRangeDelegate);
    }
  }

  protected static SWIGExceptionHelper swigExceptionHelper = new SWIGExceptionHelper();

  public class SWIGPendingException {
    [global::System.ThreadStatic]
    private static global::System.Exception pendingException = null;

    public static bool Pending { get { return pendingException != null; } }

    public static void Set(global::System.Exception e) {
      if (pendingException != null)
        throw new global::System.ApplicationException("FATAL: An earlier pending exception from unmanaged code was missed and thus not thrown (" + pendingException.ToString() + ")", e);
      pendingException = e;
    }

    public static global::System.Exception Retrieve() {
      global::System.Exception e = pendingException;
      pendingException = null;
      return e;
    }
  }

  protected class SWIGStringHelper {
    public delegate string SWIGStringDelegate(string message);
    static SWIGStringDelegate stringDelegate = new SWIGStringDelegate(CreateString);

    [global::System.Runtime.InteropServices.DllImport("$dllimport", EntryPoint="SWIGRegisterStringCallback_$module")]
    public static extern void SWIGRegisterStringCallback_$module(SWIGStringDelegate stringDelegate);

    static string CreateString(string cString) { return cString; }

    static SWIGStringHelper() { SWIGRegisterStringCallback_$module(stringDelegate); }
  }

  protected static SWIGStringHelper swigStringHelper = new SWIGStringHelper();
%}
