// A C# host over the generated proxies of the C exports: fills an IntList and reads it back;
// index -1 must raise ArgumentOutOfRangeException, a null list ArgumentNullException.
using System;

public static class IntListProgram {
    public static int Main() {
        var list = new IntList();
        for (int i = 0; i < 5; ++i) list.Add(i * i);
        list.AddRange(list);
        Console.WriteLine("size " + list.size());
        string values = "";
        for (int i = 0; i < (int)list.size(); ++i) values += (i > 0 ? " " : "") + list.getitem(i);
        Console.WriteLine("values " + values);
        try {
            list.getitem(-1);
            Console.WriteLine("index -1 did not throw");
            return 1;
        } catch (ArgumentOutOfRangeException e) {
            Console.WriteLine("index -1: ArgumentOutOfRangeException " + e.ParamName);
        }
        try {
            list.AddRange(null);
            Console.WriteLine("a null list did not throw");
            return 1;
        } catch (ArgumentNullException e) {
            Console.WriteLine("null list: ArgumentNullException " + e.Message.Split('\n')[0]);
        }
        var names = new StringList();
        names.Add("channel 1");
        Console.WriteLine("text " + names.getitem(0));
        list.Dispose();
        names.Dispose();
        return 0;
    }
}
