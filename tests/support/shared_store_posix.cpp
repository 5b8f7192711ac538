#include "support/shared_store.h"

namespace morvesk::test {

// The programs under test reach no store here: nothing is shared.
void forget_key_in_shared_store() {}

}  // namespace morvesk::test
