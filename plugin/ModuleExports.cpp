// Windows hosts call InitDll and ExitDll around GetPluginFactory; there the framework's wrapper
// provides them. Elsewhere the module exports the same pair so that it looks alike on every
// platform: neither has anything to do, and both report success.
#if !defined(_WIN32)
extern "C" __attribute__((visibility("default"))) bool InitDll()
{
    return true;
}
extern "C" __attribute__((visibility("default"))) bool ExitDll()
{
    return true;
}
#endif
