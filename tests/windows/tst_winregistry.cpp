// The Windows registry layer on a real registry: run under Wine after .ci/mingw wrote the
// values below with `reg add`, so what is read here went in through another program.
//
//   HKLM\Software\MixscribeRegistryTest   Text   REG_SZ     "C:\Tools\msinfo32.exe"
//                                         Number REG_DWORD  0x12345678
//                                         Long   REG_SZ     2000 times "x"
//   HKCU\Software\MixscribeRegistryTest   Text   REG_SZ     "per user"
//   HKLM\Software\Classes\MixscribeRegistryTest.Class  (default)  REG_SZ  "a class"
#include "platform/registry_win.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace mixscribe;

namespace {

// The predefined HKEY handles as 32-bit numbers, followed by the REG_SZ and REG_DWORD type codes.
constexpr std::uint32_t ClassesRoot = 0x80000000u;
constexpr std::uint32_t CurrentUser = 0x80000001u;
constexpr std::uint32_t LocalMachine = 0x80000002u;
constexpr std::uint32_t RegSz = 1;
constexpr std::uint32_t RegDword = 4;
const char *const TestKey = "Software\\MixscribeRegistryTest";

int failures = 0;

// A failure is counted and the run goes on, so one run reports on all the checks.
void Check(bool ok, const char *what)
{
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what);
    if (!ok)
        ++failures;
}

// When the key can't be opened, all fields keep these defaults; when only the query fails, type
// and size hold whatever QueryValue left in them.
struct Value
{
    bool found = false;
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::string bytes;
};

// One whole look-up as the about box does it: a 1024-byte buffer, zeroed beforehand.
Value Read(std::uint32_t root, const char *path, const char *name)
{
    Value value;
    winreg::Handle key = 0;
    if (!winreg::OpenKey(root, path, &key))
        return value;
    char buffer[1024];
    std::memset(buffer, 0, sizeof buffer);
    // A marker no check expects from a successful read, so a failing query that overwrote the type
    // would show.
    value.type = 0xdeadu;
    // Goes in as the buffer's capacity and comes back as the number of bytes stored.
    value.size = sizeof buffer;
    value.found = winreg::QueryValue(key, name, &value.type, buffer, &value.size);
    // Copied by length, so that terminating zeros stay in the string and can be compared.
    if (value.found)
        value.bytes.assign(buffer, value.size);
    winreg::CloseKey(key);
    return value;
}

} // namespace

int main()
{
    const Value text = Read(LocalMachine, TestKey, "Text");
    const std::string path = "C:\\Tools\\msinfo32.exe";
    // The path has 21 characters, so the size must be 22; adding '\0' to the string appends a real
    // zero byte.
    Check(text.found && text.type == RegSz && text.size == path.size() + 1
            && text.bytes == path + '\0',
        "a string value with its terminating zero, counted");

    const Value folded = Read(LocalMachine, "SOFTWARE\\mixscriberegistrytest", "TEXT");
    Check(folded.found && folded.bytes == path + '\0', "key and value names in any letter case");

    const Value number = Read(LocalMachine, TestKey, "Number");
    Check(number.found && number.type == RegDword && number.size == 4
            && number.bytes == std::string("\x78\x56\x34\x12", 4),
        "a DWORD, least significant byte first");

    // 2000 characters can't fit in 1024 bytes, so the values Read set beforehand must still be
    // there.
    const Value tooLong = Read(LocalMachine, TestKey, "Long");
    Check(!tooLong.found && tooLong.type == 0xdeadu && tooLong.size == 1024,
        "a value longer than the buffer fails and leaves type and size alone");

    // Here the key opens and the query fails; in the next check the open itself fails.
    Check(!Read(LocalMachine, TestKey, "Absent").found, "a missing value");
    Check(!Read(LocalMachine, "Software\\MixscribeRegistryTest\\Absent", "Text").found,
        "a missing key");

    // Both checks below share this marker: the second relies on the first having left 42 in place.
    winreg::Handle untouched = 42;
    Check(!winreg::OpenKey(0x80000005u, TestKey, &untouched) && untouched == 42,
        "a root other than the three fails and leaves the key alone");
    Check(!winreg::OpenKey(LocalMachine, "Software\\MixscribeRegistryTest\\Absent", &untouched)
            && untouched == 42,
        "a failed open leaves the key alone");

    const Value user = Read(CurrentUser, TestKey, "Text");
    Check(user.found && user.bytes == std::string("per user") + '\0', "the current user's root");

    // The classes root includes HKLM\Software\Classes, where the key was written.
    const Value cls = Read(ClassesRoot, "MixscribeRegistryTest.Class", "");
    Check(cls.found && cls.type == RegSz && cls.bytes == std::string("a class") + '\0',
        "the classes root, and a key's default value by the empty name");

    // The 10 is the number of Check calls above and must change with them; the exit code depends
    // on failures alone.
    std::printf("registry checks: %d of 10 passed\n", 10 - failures);
    return failures == 0 ? 0 : 1;
}
