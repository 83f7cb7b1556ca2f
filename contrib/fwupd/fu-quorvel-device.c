/*
 * Copyright 2027 the Quorvel developers
 *
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */

#include "config.h"

#include "fu-quorvel-device.h"
#include "fu-quorvel-firmware.h"

struct _FuQuorvelDevice {
	FuUsbDevice parent_instance;
	guint timeout; /* ms */
};

G_DEFINE_TYPE(FuQuorvelDevice, fu_quorvel_device, FU_TYPE_USB_DEVICE)

#define FU_QUORVEL_DEVICE_IFACE	 0x00
#define FU_QUORVEL_DEVICE_EP_IN	 0x81
#define FU_QUORVEL_DEVICE_EP_OUT 0x01

/* every command and every acknowledgement is a block of three 32-bit words,
 * little endian: the code and two parameters */
#define FU_QUORVEL_DEVICE_BLOCK_SIZE	 12
#define FU_QUORVEL_DEVICE_WRITE_UNIT	 3072
#define FU_QUORVEL_DEVICE_VERSION_SIZE	 160
#define FU_QUORVEL_DEVICE_VERSION_OFFSET 64

/* a write or an acknowledgement is waited for once; a reply to a query or to
 * the initialisation three times as long, as the updater does */
#define FU_QUORVEL_DEVICE_TIMEOUT     2000 /* ms */
#define FU_QUORVEL_DEVICE_REPLY_WAITS 3

typedef enum {
	FU_QUORVEL_CMD_GET_VERSION = 1,
	FU_QUORVEL_CMD_IS_SUPPORTED = 2,
	FU_QUORVEL_CMD_INIT_WRITE = 6,
	FU_QUORVEL_CMD_INIT_FIRMWARE = 20,
	FU_QUORVEL_CMD_UPDATE = 21,
} FuQuorvelCmd;

static gboolean
fu_quorvel_device_send(FuQuorvelDevice *self, const guint8 *buf, gsize bufsz, GError **error)
{
	gsize actual_len = 0;

	if (!fu_usb_device_bulk_transfer(FU_USB_DEVICE(self),
					 FU_QUORVEL_DEVICE_EP_OUT,
					 (guint8 *)buf,
					 bufsz,
					 &actual_len,
					 self->timeout,
					 NULL,
					 error))
		return FALSE;
	if (actual_len != bufsz) {
		g_set_error(error,
			    FWUPD_ERROR,
			    FWUPD_ERROR_WRITE,
			    "only %u of %u bytes written",
			    (guint)actual_len,
			    (guint)bufsz);
		return FALSE;
	}
	return TRUE;
}

static gboolean
fu_quorvel_device_recv(FuQuorvelDevice *self,
		       guint8 *buf,
		       gsize bufsz,
		       guint timeout,
		       GError **error)
{
	gsize actual_len = 0;

	if (!fu_usb_device_bulk_transfer(FU_USB_DEVICE(self),
					 FU_QUORVEL_DEVICE_EP_IN,
					 buf,
					 bufsz,
					 &actual_len,
					 timeout,
					 NULL,
					 error))
		return FALSE;
	if (actual_len != bufsz) {
		g_set_error(error,
			    FWUPD_ERROR,
			    FWUPD_ERROR_READ,
			    "only %u of %u bytes read",
			    (guint)actual_len,
			    (guint)bufsz);
		return FALSE;
	}
	return TRUE;
}

static gboolean
fu_quorvel_device_cmd(FuQuorvelDevice *self,
		      FuQuorvelCmd code,
		      guint32 param1,
		      guint32 param2,
		      GError **error)
{
	guint8 buf[FU_QUORVEL_DEVICE_BLOCK_SIZE] = {0x0};
	fu_memwrite_uint32(buf + 0, code, G_LITTLE_ENDIAN);
	fu_memwrite_uint32(buf + 4, param1, G_LITTLE_ENDIAN);
	fu_memwrite_uint32(buf + 8, param2, G_LITTLE_ENDIAN);
	return fu_quorvel_device_send(self, buf, sizeof(buf), error);
}

/* a command answered by a block: gives its first parameter */
static gboolean
fu_quorvel_device_query(FuQuorvelDevice *self,
			FuQuorvelCmd code,
			guint32 param1,
			guint32 param2,
			guint32 *answer,
			GError **error)
{
	guint8 buf[FU_QUORVEL_DEVICE_BLOCK_SIZE] = {0x0};

	if (!fu_quorvel_device_cmd(self, code, param1, param2, error))
		return FALSE;
	if (!fu_quorvel_device_recv(self,
				    buf,
				    sizeof(buf),
				    self->timeout * FU_QUORVEL_DEVICE_REPLY_WAITS,
				    error))
		return FALSE;
	*answer = fu_memread_uint32(buf + 4, G_LITTLE_ENDIAN);
	return TRUE;
}

/* the content of an acknowledgement does not matter, only that it came whole:
 * the version read back is what proves an update */
static gboolean
fu_quorvel_device_read_ack(FuQuorvelDevice *self, GError **error)
{
	guint8 buf[FU_QUORVEL_DEVICE_BLOCK_SIZE] = {0x0};
	return fu_quorvel_device_recv(self, buf, sizeof(buf), self->timeout, error);
}

static gchar *
fu_quorvel_device_read_version(FuQuorvelDevice *self, GError **error)
{
	gdouble number = 0;
	guint8 buf[FU_QUORVEL_DEVICE_VERSION_SIZE] = {0x0};
	g_autofree gchar *text = NULL;

	if (!fu_quorvel_device_cmd(self,
				   FU_QUORVEL_CMD_GET_VERSION,
				   0,
				   FU_QUORVEL_DEVICE_VERSION_SIZE,
				   error))
		return NULL;
	if (!fu_quorvel_device_recv(self,
				    buf,
				    sizeof(buf),
				    self->timeout * FU_QUORVEL_DEVICE_REPLY_WAITS,
				    error))
		return NULL;
	text = g_strndup((const gchar *)buf + FU_QUORVEL_DEVICE_VERSION_OFFSET,
			 sizeof(buf) - FU_QUORVEL_DEVICE_VERSION_OFFSET);
	g_strstrip(text);
	if (!fu_quorvel_version_parse(text, &number)) {
		g_autofree gchar *strsafe = fu_strsafe(text, 32);
		g_set_error(error,
			    FWUPD_ERROR,
			    FWUPD_ERROR_INVALID_DATA,
			    "the mouse reports no version above 0 (\"%s\")",
			    strsafe != NULL ? strsafe : "");
		return NULL;
	}
	return g_steal_pointer(&text);
}

static gboolean
fu_quorvel_device_setup(FuDevice *device, GError **error)
{
	FuQuorvelDevice *self = FU_QUORVEL_DEVICE(device);
	g_autofree gchar *version = NULL;
	g_autoptr(GError) error_local = NULL;

	/* FuUsbDevice->setup */
	if (!FU_DEVICE_CLASS(fu_quorvel_device_parent_class)->setup(device, error))
		return FALSE;

	version = fu_quorvel_device_read_version(self, &error_local);
	if (version == NULL &&
	    g_error_matches(error_local, FWUPD_ERROR, FWUPD_ERROR_INVALID_DATA)) {
		g_propagate_prefixed_error(error,
					   g_steal_pointer(&error_local),
					   "failed to read the firmware version: ");
		return FALSE;
	}

	/* an earlier update may have left the mouse in its data phase, where it
	 * takes the query as image data and answers none: it is listed, but
	 * only a replug makes it take an update */
	if (version == NULL) {
		g_autofree gchar *reason =
		    g_strdup_printf("The mouse does not answer its version query (%s): unplug "
				    "it and plug it in again in update mode",
				    error_local->message);
		fu_device_inhibit(device, "no-answer", reason);
		return TRUE;
	}
	fu_device_set_version(device, version);
	return TRUE;
}

/* only plugging the mouse in again ends a data phase: it then starts in update
 * mode with its firmware and without the update */
static void
fu_quorvel_device_request_replug(FuQuorvelDevice *self, FuProgress *progress)
{
	g_autoptr(FwupdRequest) request = fwupd_request_new();
	g_autoptr(GError) error_local = NULL;

	fwupd_request_set_kind(request, FWUPD_REQUEST_KIND_IMMEDIATE);
	fwupd_request_set_id(request, FWUPD_REQUEST_ID_REMOVE_REPLUG);
	fwupd_request_set_message(request,
				  "Unplug the mouse, plug it in again in update mode, "
				  "then run the update again.");
	if (!fu_device_emit_request(FU_DEVICE(self), request, progress, &error_local))
		g_warning("failed to ask for a replug: %s", error_local->message);
}

static gboolean
fu_quorvel_device_write_chunks(FuQuorvelDevice *self,
			       FuChunkArray *chunks,
			       FuProgress *progress,
			       GError **error)
{
	fu_progress_set_id(progress, G_STRLOC);
	fu_progress_set_steps(progress, fu_chunk_array_length(chunks));
	for (guint i = 0; i < fu_chunk_array_length(chunks); i++) {
		g_autoptr(FuChunk) chk = fu_chunk_array_index(chunks, i, error);
		if (chk == NULL)
			return FALSE;
		if (!fu_quorvel_device_send(self,
					    fu_chunk_get_data(chk),
					    fu_chunk_get_data_sz(chk),
					    error)) {
			g_prefix_error(error,
				       "failed to write chunk %u of %u: ",
				       i + 1,
				       fu_chunk_array_length(chunks));
			return FALSE;
		}
		if (!fu_quorvel_device_read_ack(self, error)) {
			g_prefix_error(error,
				       "no acknowledgement of chunk %u of %u: ",
				       i + 1,
				       fu_chunk_array_length(chunks));
			return FALSE;
		}
		fu_progress_step_done(progress);
	}
	return TRUE;
}

static gboolean
fu_quorvel_device_write_firmware(FuDevice *device,
				 FuFirmware *firmware,
				 FuProgress *progress,
				 FwupdInstallFlags flags,
				 GError **error)
{
	FuQuorvelDevice *self = FU_QUORVEL_DEVICE(device);
	const gchar *version_old = fu_device_get_version(device);
	const gchar *version_new = fu_firmware_get_version(firmware);
	gdouble number_new = 0;
	gdouble number_read = 0;
	guint32 answer = 0;
	guint32 crc;
	gsize size;
	g_autofree gchar *version_read = NULL;
	g_autoptr(FuChunkArray) chunks = NULL;
	g_autoptr(GBytes) fw = NULL;

	/* progress */
	fu_progress_set_id(progress, G_STRLOC);
	fu_progress_add_step(progress, FWUPD_STATUS_DEVICE_BUSY, 1, "query");
	fu_progress_add_step(progress, FWUPD_STATUS_DEVICE_BUSY, 1, "initialise");
	fu_progress_add_step(progress, FWUPD_STATUS_DEVICE_WRITE, 94, "write");
	fu_progress_add_step(progress, FWUPD_STATUS_DEVICE_BUSY, 2, "update");
	fu_progress_add_step(progress, FWUPD_STATUS_DEVICE_VERIFY, 2, "verify");

	fw = fu_firmware_get_bytes(firmware, error);
	if (fw == NULL)
		return FALSE;
	if (version_new == NULL || !fu_quorvel_version_parse(version_new, &number_new)) {
		g_set_error_literal(error,
				    FWUPD_ERROR,
				    FWUPD_ERROR_INVALID_FILE,
				    "the image names no version");
		return FALSE;
	}
	size = g_bytes_get_size(fw);
	crc = fu_crc32_bytes(FU_CRC_KIND_B32_STANDARD, fw);

	/* the write query: a mouse that does not answer may still be in the data
	 * phase of an earlier update, where it takes the query as image data */
	if (!fu_quorvel_device_query(self,
				     FU_QUORVEL_CMD_IS_SUPPORTED,
				     FU_QUORVEL_CMD_INIT_WRITE,
				     0,
				     &answer,
				     error)) {
		g_prefix_error_literal(error,
				       "the mouse did not answer the write query and may still "
				       "wait for the data of an earlier update: ");
		fu_quorvel_device_request_replug(self, progress);
		return FALSE;
	}
	if (answer == 0) {
		g_set_error(error,
			    FWUPD_ERROR,
			    FWUPD_ERROR_NOT_SUPPORTED,
			    "the mouse does not take firmware writes; it keeps firmware %s",
			    version_old);
		return FALSE;
	}
	fu_progress_step_done(progress);

	/* the initialisation only announces: a refused or failed one leaves the
	 * mouse as it was, and a new one starts afresh */
	if (!fu_quorvel_device_query(self,
				     FU_QUORVEL_CMD_INIT_FIRMWARE,
				     crc,
				     size,
				     &answer,
				     error)) {
		g_prefix_error(error,
			       "the initialisation failed; the mouse keeps firmware %s: ",
			       version_old);
		return FALSE;
	}
	if (answer != 1) {
		g_set_error(error,
			    FWUPD_ERROR,
			    FWUPD_ERROR_NOT_SUPPORTED,
			    "the mouse refused the initialisation for %u bytes (answer %u); "
			    "it keeps firmware %s",
			    (guint)size,
			    (guint)answer,
			    version_old);
		return FALSE;
	}

	/* from the write initialisation on, the mouse takes every write as image
	 * data until the announced size has arrived, and answers no query */
	if (!fu_quorvel_device_cmd(self,
				   FU_QUORVEL_CMD_INIT_WRITE,
				   FU_QUORVEL_DEVICE_WRITE_UNIT,
				   size,
				   error)) {
		g_prefix_error(error,
			       "the write initialisation failed; the mouse keeps firmware %s "
			       "but may wait for %u bytes of image data: ",
			       version_old,
			       (guint)size);
		fu_quorvel_device_request_replug(self, progress);
		return FALSE;
	}
	fu_progress_step_done(progress);

	chunks = fu_chunk_array_new_from_bytes(fw,
					       FU_CHUNK_ADDR_OFFSET_NONE,
					       FU_CHUNK_PAGESZ_NONE,
					       FU_QUORVEL_DEVICE_WRITE_UNIT);
	if (!fu_quorvel_device_write_chunks(self, chunks, fu_progress_get_child(progress), error)) {
		g_prefix_error(error,
			       "the mouse keeps firmware %s but waits for the rest of the image "
			       "data: ",
			       version_old);
		fu_quorvel_device_request_replug(self, progress);
		return FALSE;
	}
	fu_progress_step_done(progress);

	/* from here the mouse may have committed the image: only the version it
	 * reports tells */
	if (!fu_quorvel_device_cmd(self,
				   FU_QUORVEL_CMD_UPDATE,
				   FU_QUORVEL_DEVICE_WRITE_UNIT,
				   0,
				   error) ||
	    !fu_quorvel_device_read_ack(self, error)) {
		g_prefix_error(error,
			       "the update command failed; the mouse may run firmware %s or "
			       "still %s: ",
			       version_new,
			       version_old);
		fu_quorvel_device_request_replug(self, progress);
		return FALSE;
	}
	fu_progress_step_done(progress);

	version_read = fu_quorvel_device_read_version(self, error);
	if (version_read == NULL) {
		g_prefix_error(error,
			       "the version was not read back; the mouse may run firmware %s "
			       "or still %s: ",
			       version_new,
			       version_old);
		fu_quorvel_device_request_replug(self, progress);
		return FALSE;
	}
	fu_device_set_version(device, version_read);
	if (!fu_quorvel_version_parse(version_read, &number_read) || number_read != number_new) {
		g_set_error(error,
			    FWUPD_ERROR,
			    FWUPD_ERROR_WRITE,
			    "the mouse reports firmware %s after the update, not %s: it did "
			    "not take the image; run the update again",
			    version_read,
			    version_new);
		return FALSE;
	}
	fu_progress_step_done(progress);
	return TRUE;
}

static gboolean
fu_quorvel_device_set_quirk_kv(FuDevice *device,
			       const gchar *key,
			       const gchar *value,
			       GError **error)
{
	FuQuorvelDevice *self = FU_QUORVEL_DEVICE(device);
	guint64 tmp = 0;

	if (g_strcmp0(key, "QuorvelTransferTimeout") == 0) {
		if (!fu_strtoull(value,
				 &tmp,
				 1,
				 G_MAXUINT / FU_QUORVEL_DEVICE_REPLY_WAITS,
				 FU_INTEGER_BASE_AUTO,
				 error))
			return FALSE;
		self->timeout = tmp;
		return TRUE;
	}
	g_set_error_literal(error,
			    FWUPD_ERROR,
			    FWUPD_ERROR_NOT_SUPPORTED,
			    "quirk key not supported");
	return FALSE;
}

static void
fu_quorvel_device_set_progress(FuDevice *device, FuProgress *progress)
{
	fu_progress_set_id(progress, G_STRLOC);
	fu_progress_add_step(progress, FWUPD_STATUS_DECOMPRESSING, 0, "prepare-fw");
	fu_progress_add_step(progress, FWUPD_STATUS_DEVICE_RESTART, 0, "detach");
	fu_progress_add_step(progress, FWUPD_STATUS_DEVICE_WRITE, 100, "write");
	fu_progress_add_step(progress, FWUPD_STATUS_DEVICE_RESTART, 0, "attach");
	fu_progress_add_step(progress, FWUPD_STATUS_DEVICE_BUSY, 0, "reload");
}

static void
fu_quorvel_device_init(FuQuorvelDevice *self)
{
	self->timeout = FU_QUORVEL_DEVICE_TIMEOUT;
	fu_device_add_flag(FU_DEVICE(self), FWUPD_DEVICE_FLAG_UPDATABLE);
	fu_device_add_flag(FU_DEVICE(self), FWUPD_DEVICE_FLAG_UNSIGNED_PAYLOAD);
	fu_device_add_request_flag(FU_DEVICE(self), FWUPD_REQUEST_FLAG_NON_GENERIC_MESSAGE);
	fu_device_set_version_format(FU_DEVICE(self), FWUPD_VERSION_FORMAT_PAIR);
	fu_device_add_protocol(FU_DEVICE(self), "org.quorvel.usb");
	fu_device_set_firmware_gtype(FU_DEVICE(self), FU_TYPE_QUORVEL_FIRMWARE);
	fu_usb_device_add_interface(FU_USB_DEVICE(self), FU_QUORVEL_DEVICE_IFACE);
}

static void
fu_quorvel_device_class_init(FuQuorvelDeviceClass *klass)
{
	FuDeviceClass *device_class = FU_DEVICE_CLASS(klass);
	device_class->setup = fu_quorvel_device_setup;
	device_class->write_firmware = fu_quorvel_device_write_firmware;
	device_class->set_quirk_kv = fu_quorvel_device_set_quirk_kv;
	device_class->set_progress = fu_quorvel_device_set_progress;
}
