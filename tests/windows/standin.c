/* A Windows program that stands in for Mixscribe.exe or mixscribe-convert.exe where no Windows
 * build of Qt exists (CI on Linux): the installer's test needs real Windows programs of the
 * right names to install, start through their shortcut and uninstall, not the programs
 * themselves. When MIXSCRIBE_STANDIN_LOG names a file, each start adds a line to it: the
 * program's own path and its arguments, in UTF-8. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>

static void Utf8(FILE *out, const wchar_t *text)
{
    char bytes[4096];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL, NULL);
    if (n > 0)
        fputs(bytes, out);
}

int main(void)
{
    wchar_t log[MAX_PATH];
    if (GetEnvironmentVariableW(L"MIXSCRIBE_STANDIN_LOG", log, MAX_PATH) == 0)
        return 0;
    FILE *out = _wfopen(log, L"ab");
    if (!out)
        return 1;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(NULL, self, MAX_PATH);
    fputs(STANDIN_FOR " at ", out);
    Utf8(out, self);
    fputs(" with ", out);
    Utf8(out, GetCommandLineW());
    fputs("\n", out);
    fclose(out);
    return 0;
}
