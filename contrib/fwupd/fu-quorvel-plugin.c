/*
 * Copyright 2027 the Quorvel developers
 *
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */

#include "config.h"

#include "fu-quorvel-device.h"
#include "fu-quorvel-firmware.h"

/* built as a module outside fwupd's tree: the engine opens it and calls
 * fu_plugin_init_vfuncs(), so there is no plugin GType of our own */

static void
fu_quorvel_plugin_constructed(GObject *obj)
{
	FuPlugin *plugin = FU_PLUGIN(obj);
	FuContext *ctx = fu_plugin_get_context(plugin);
	fu_context_add_quirk_key(ctx, "QuorvelTransferTimeout");
	fu_plugin_add_udev_subsystem(plugin, "usb");
	fu_plugin_add_device_gtype(plugin, FU_TYPE_QUORVEL_DEVICE);
	fu_plugin_add_firmware_gtype(plugin, NULL, FU_TYPE_QUORVEL_FIRMWARE);
}

void
fu_plugin_init_vfuncs(FuPluginVfuncs *vfuncs)
{
	vfuncs->constructed = fu_quorvel_plugin_constructed;
}
