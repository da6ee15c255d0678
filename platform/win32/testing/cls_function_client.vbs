' A client that no one here wrote: the runtime's own script host creates Verolan.ClsFunction by
' its ProgID and calls its members by name, as a macro would. scripts/test-windows runs it in a
' fresh process and compares what it prints with cls_function_client.expected.
Option Explicit
Dim f, p, x
Set f = CreateObject("Verolan.ClsFunction")
p = "X=3521456.123 Y=512345.678 Z=45.6"

WScript.Echo "GetPoint(p, ""X,Y""): " & TypeName(f.GetPoint(p, "X,Y")) & " " & f.GetPoint(p, "X,Y")
WScript.Echo "GetPoint(p, ""z"", 0): " & f.GetPoint(p, "z", 0)
WScript.Echo "GetPoint(""X=1 Y=2"", ""y""): " & f.GetPoint("X=1 Y=2", "y")
WScript.Echo "Pl(12.5, 8): " & f.Pl(12.5, 8)
WScript.Echo "FWJ(""100"", ""200"", ""103"", ""204""): " & TypeName(f.FWJ("100", "200", "103", "204")) & " " & _
    f.FWJ("100", "200", "103", "204")
WScript.Echo "JL(0, 0, 3, 4): " & f.JL(0, 0, 3, 4)

' The generator starts from the same state in every process (the first draws of the 32-bit
' Mersenne Twister from its standard state), all instances share it, and a failing call draws too.
Dim a, b, c, g
a = f.Rand0(1, 1000000)
b = f.Rand0(1, 1000000)
Set g = CreateObject("Verolan.ClsFunction")
c = g.Rand0(1, 1000000)
WScript.Echo "Rand0(1, 1000000), two instances: " & TypeName(a) & " " & a & " " & b & " " & c

On Error Resume Next
x = f.Rand0(0, 2147483647)
WScript.Echo "Rand0(0, 2147483647): " & Hex(Err.Number) & " " & Err.Source & ": " & Err.Description
Err.Clear
WScript.Echo "Rand0(1, 1000000) after it: " & f.Rand0(1, 1000000)
x = f.GetPoint(p, "x", 40000)
WScript.Echo "GetPoint(p, ""x"", 40000): " & Err.Number & " " & Err.Description
Err.Clear
x = f.RangeAddress()
WScript.Echo "RangeAddress(): " & Hex(Err.Number) & " " & Err.Description
Err.Clear
x = f.ViewF(12.5)
WScript.Echo "ViewF(12.5): " & Hex(Err.Number) & " " & Err.Description
Err.Clear
x = f.Pl("a")
WScript.Echo "Pl(""a""): " & Err.Number & " " & Err.Description
Err.Clear
x = f.Nope(1)
WScript.Echo "Nope(1): " & Err.Number
