#include "cli/port_argument.h"

#include "ops/messages.h"
#include "ports/port_list.h"
#include "ports/port_selector.h"

bool ResolvePortArgument(LinkInputs* inputs, OperationUi& ui) {
    if (!IsUsbSerialName(inputs->portName)) {
        return true;
    }
    const PortSelection selection = SelectUsbSerial(inputs->portName, ListSerialPorts());
    if (selection.devicePath.empty()) {
        ShowBox(ui, messages::kPortError, selection.error);
        return false;
    }
    inputs->portName = selection.devicePath;
    return true;
}
