/*
 * Copyright 2027 the Quorvel developers
 *
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */

#pragma once

#include <fwupdplugin.h>

#define FU_TYPE_QUORVEL_FIRMWARE (fu_quorvel_firmware_get_type())
G_DECLARE_FINAL_TYPE(FuQuorvelFirmware, fu_quorvel_firmware, FU, QUORVEL_FIRMWARE, FuSrecFirmware)

gboolean
fu_quorvel_version_parse(const gchar *text, gdouble *value);
