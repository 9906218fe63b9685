// Ports on 127.0.0.1 for tests.
#pragma once

namespace tovra::testing {

// A port on 127.0.0.1 that nothing listens on right now: a connection to it is refused, and a
// server the test starts may take it.
unsigned short closedPort();

}  // namespace tovra::testing
