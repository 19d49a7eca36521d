// Makes the .NET Standard 2.0 build of an assembly that mcs compiled for
// the .NET Framework: every reference to the framework's assemblies
// (mscorlib, System, System.Core) becomes one to netstandard 2.0, which
// holds the same types.  Mono's mcs cannot compile against netstandard
// itself, whose copy here only forwards to mscorlib.
//
//   mono Retarget.exe IN.dll OUT.dll
using System;
using System.Linq;
using Mono.Cecil;

static class Retarget
{
    static readonly string[] Framework = { "mscorlib", "System", "System.Core" };

    static int Main(string[] args)
    {
        if (args.Length != 2)
        {
            Console.Error.WriteLine("usage: Retarget IN.dll OUT.dll");
            return 2;
        }
        ModuleDefinition module = ModuleDefinition.ReadModule(args[0]);
        var netstandard = new AssemblyNameReference("netstandard", new Version(2, 0, 0, 0))
        {
            PublicKeyToken = new byte[] { 0xcc, 0x7b, 0x13, 0xff, 0xcd, 0x2d, 0xdd, 0x51 }
        };
        foreach (TypeReference type in module.GetTypeReferences())
            if (type.Scope is AssemblyNameReference scope && Framework.Contains(scope.Name))
                type.Scope = netstandard;
        foreach (MemberReference member in module.GetMemberReferences())
            if (member.DeclaringType.Scope is AssemblyNameReference scope &&
                Framework.Contains(scope.Name))
                member.DeclaringType.Scope = netstandard;
        var others = module.AssemblyReferences.Where(r => !Framework.Contains(r.Name)).ToList();
        module.AssemblyReferences.Clear();
        module.AssemblyReferences.Add(netstandard);
        foreach (AssemblyNameReference other in others)
            module.AssemblyReferences.Add(other);
        module.Write(args[1]);
        return 0;
    }
}
