#pragma once

#include <windows.h>

// Windows only. Antivirus, the search indexer and OneDrive open a file the moment it
// appears, and only for a moment: a sharing violation or access denied then means "not
// yet". The call is tried again a few times over about two seconds before its error
// stands.
namespace morvesk {

// `call` returns a Windows BOOL and leaves its failure in GetLastError. Returns 0 or the
// last error.
template <class Call>
DWORD retry_while_briefly_held(Call call)
{
    constexpr DWORD PAUSES_MS[] = {50, 100, 200, 300, 500, 850};
    for (const DWORD pause : PAUSES_MS) {
        if (call())
            return 0;
        const DWORD error = ::GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
            error != ERROR_LOCK_VIOLATION)
            return error;
        ::Sleep(pause);
    }
    return call() ? 0 : ::GetLastError();
}

}  // namespace morvesk
