// SPDX-License-Identifier: MIT
// Windows has none of the troubles the Linux diagnosis looks for in its own way: a port that
// another program holds shows when it is opened, and no service probes new adapters.
#include "ports/port_diagnosis.h"

UserIdentity CurrentUser() {
    return {};
}

PortDiagnosis DiagnosePort(const SerialPortInfo&, const UserIdentity&, const std::string&) {
    return {};
}
