/*
 * Copyright 2027 the Quorvel developers
 *
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */

#pragma once

#include <fwupdplugin.h>

#define FU_TYPE_QUORVEL_DEVICE (fu_quorvel_device_get_type())
G_DECLARE_FINAL_TYPE(FuQuorvelDevice, fu_quorvel_device, FU, QUORVEL_DEVICE, FuUsbDevice)
