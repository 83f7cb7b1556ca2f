// The window's control IDs, also what the Wine suite's driver finds them by.
#pragma once

enum ControlId : int {
    IDC_MOUSE_LABEL = 100,
    IDC_MOUSE,
    IDC_RETRY,
    IDC_IMAGE_LABEL,
    IDC_IMAGE,
    IDC_CHOOSE,
    IDC_STATUS,
    IDC_PROGRESS,
    IDC_BYTES,
    IDC_DETAILS_TEXT,
    IDC_UPDATE,
    IDC_DETAILS,
    IDC_COPY,
    IDC_EMBEDDED,  // back to the embedded image, after a file was chosen
    IDC_WARNING,   // do not unplug: in bold, while writing
    IDC_END_ICON,  // beside the status at the end of an update
    IDC_DRIVER,    // how an administrator installs the mouse's driver
    IDC_DETAILS_LABEL,  // hidden: the details box's name for screen readers
    IDC_CLOSE = 2,  // IDCANCEL: Escape, through IsDialogMessage
};
