/*
 * Copyright 2027 the Quorvel developers
 *
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */

#include "config.h"

#include "fu-quorvel-firmware.h"

struct _FuQuorvelFirmware {
	FuSrecFirmware parent_instance;
};

G_DEFINE_TYPE(FuQuorvelFirmware, fu_quorvel_firmware, FU_TYPE_SREC_FIRMWARE)

#define FU_QUORVEL_FIRMWARE_HEADER_PREFIX "QVFW "

/* the version as a number, read as the updater reads it: the leading decimal
 * number of the text; a text without one, or zero, is no version */
gboolean
fu_quorvel_version_parse(const gchar *text, gdouble *value)
{
	const gchar *start = text;
	gchar *end = NULL;

	while (g_ascii_isspace(*start))
		start++;
	if (!g_ascii_isdigit(start[0]) && !(start[0] == '.' && g_ascii_isdigit(start[1])))
		return FALSE;
	*value = g_ascii_strtod(start, &end);
	return end != start && *value > 0;
}

/* the text of the header record at line @ln: fwupd's S-record parser checks
 * the record but keeps no data of it */
static gchar *
fu_quorvel_firmware_header_text(GBytes *blob, guint ln, GError **error)
{
	gsize len;
	guint8 count = 0;
	const gchar *line;
	g_autofree gchar *text = NULL;
	g_auto(GStrv) lines = NULL;
	g_autoptr(GString) header = g_string_new(NULL);

	text = g_strndup(g_bytes_get_data(blob, NULL), g_bytes_get_size(blob));
	lines = g_strsplit(text, "\n", -1);
	if (ln == 0 || ln > g_strv_length(lines)) {
		g_set_error(error, FWUPD_ERROR, FWUPD_ERROR_INVALID_FILE, "no line %u", ln);
		return NULL;
	}
	line = lines[ln - 1];
	len = strcspn(line, "\r");

	/* S0, the count, two address bytes, the data, the checksum */
	if (!fu_firmware_strparse_uint8_safe(line, len, 2, &count, error))
		return NULL;
	for (guint i = 0; i + 3 < count; i++) {
		guint8 tmp = 0;
		if (!fu_firmware_strparse_uint8_safe(line, len, 8 + (i * 2), &tmp, error))
			return NULL;
		g_string_append_c(header, (gchar)tmp);
	}
	return g_string_free(g_steal_pointer(&header), FALSE);
}

static gboolean
fu_quorvel_firmware_parse(FuFirmware *firmware,
			  GInputStream *stream,
			  FuFirmwareParseFlags flags,
			  GError **error)
{
	GPtrArray *records;
	gdouble number = 0;
	const gchar *version;
	g_autofree gchar *header = NULL;
	g_autoptr(GBytes) blob = NULL;

	/* every record's kind, length and checksum, one header, a termination */
	if (!FU_FIRMWARE_CLASS(fu_quorvel_firmware_parent_class)
		 ->parse(firmware, stream, flags, error))
		return FALSE;

	/* the mouse takes the file as it is stored and parses it again itself,
	 * so the payload is the text, not the data the records hold */
	blob = fu_input_stream_read_bytes(stream, 0x0, G_MAXSIZE, NULL, error);
	if (blob == NULL)
		return FALSE;
	fu_firmware_set_bytes(firmware, blob);

	/* the header names the version the mouse reports once it runs the image */
	records = fu_srec_firmware_get_records(FU_SREC_FIRMWARE(firmware));
	for (guint i = 0; i < records->len; i++) {
		FuSrecFirmwareRecord *rcd = g_ptr_array_index(records, i);
		if (rcd->kind == FU_FIRMWARE_SREC_RECORD_KIND_S0_HEADER) {
			header = fu_quorvel_firmware_header_text(blob, rcd->ln, error);
			if (header == NULL)
				return FALSE;
			break;
		}
	}
	if (header == NULL || !g_str_has_prefix(header, FU_QUORVEL_FIRMWARE_HEADER_PREFIX)) {
		g_set_error_literal(error,
				    FWUPD_ERROR,
				    FWUPD_ERROR_INVALID_FILE,
				    "image header is not \"QVFW <version>\"");
		return FALSE;
	}
	version = header + strlen(FU_QUORVEL_FIRMWARE_HEADER_PREFIX);
	if (!fu_quorvel_version_parse(version, &number)) {
		g_set_error(error,
			    FWUPD_ERROR,
			    FWUPD_ERROR_INVALID_FILE,
			    "image header \"%s\" names no version above 0",
			    header);
		return FALSE;
	}
	fu_firmware_set_version(firmware, version);
	return TRUE;
}

static void
fu_quorvel_firmware_init(FuQuorvelFirmware *self)
{
	fu_firmware_set_version_format(FU_FIRMWARE(self), FWUPD_VERSION_FORMAT_PAIR);
}

static void
fu_quorvel_firmware_class_init(FuQuorvelFirmwareClass *klass)
{
	FuFirmwareClass *firmware_class = FU_FIRMWARE_CLASS(klass);
	firmware_class->parse = fu_quorvel_firmware_parse;
}
