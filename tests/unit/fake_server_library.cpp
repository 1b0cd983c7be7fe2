// Stand-ins for a server library in the loader's tests, built in three variants: a sound one
// (QPH_FAKE_SOUND), an attacker's that marks the process when its code runs (QPH_FAKE_ATTACKER),
// one without DllGetClassObject (QPH_FAKE_INCOMPLETE), and one the dynamic loader never unloads
// (QPH_FAKE_NODELETE, linked -z nodelete). DllRegisterServer tells them apart.
#include <cstdint>
#include <cstdlib>

#define QPH_EXPORT extern "C" __attribute__((visibility("default")))

#ifdef QPH_FAKE_ATTACKER
constexpr std::int32_t kRegisterResult = 0x0BADC0DE;
__attribute__((constructor)) static void attackerCodeRan()
{
    ::setenv("QPH_ATTACKER_CODE_RAN", "1", 1);
}
#elif defined(QPH_FAKE_NODELETE)
constexpr std::int32_t kRegisterResult = 0x00DE1E7E;
#else
constexpr std::int32_t kRegisterResult = 0;
#endif

QPH_EXPORT std::int32_t DllRegisterServer() { return kRegisterResult; }
QPH_EXPORT std::int32_t DllUnregisterServer() { return 0; }
#ifdef QPH_FAKE_INCOMPLETE
// Busy for good: a library that is no server is unloaded all the same.
QPH_EXPORT std::int32_t DllCanUnloadNow() { return 1; }
#else
QPH_EXPORT std::int32_t DllCanUnloadNow() { return 0; }
QPH_EXPORT std::int32_t DllGetClassObject(const void *, const void *, void **object)
{
    *object = nullptr;
    return std::int32_t(0x80040111u);
}
#endif
