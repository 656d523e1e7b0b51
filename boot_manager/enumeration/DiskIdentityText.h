// Description texts from the data a disk returns about itself: the model
// number of ATA IDENTIFY DEVICE data (AHCI and IDE disks) and the vendor and
// product identification of SCSI INQUIRY data. Pure functions over the bytes
// the disk returned, so the host fuzzes them directly. Data returned short
// of the field the text comes from gives no text: the buffer behind what was
// returned is never read.
#pragma once

#include "Uefi.h"

// Characters of the model number field, words 27-46 (ATA8-ACS).
#define ATA_MODEL_NUMBER_LENGTH 40
// Vendor identification at characters 0-7, a space at 8, product
// identification at 9-24 (SPC-4, standard INQUIRY data bytes 8-31).
#define SCSI_INQUIRY_TEXT_LENGTH 25

// The model number of Size bytes of identify data: the two bytes of every
// word swapped (ATA stores the first character in the high byte), each byte
// widened to a CHAR16, then CollapseSpaces. FALSE when the data end before
// word 47.
BOOLEAN AtaModelNumberText(const VOID *Identify, UINTN Size, CHAR16 Text[ATA_MODEL_NUMBER_LENGTH + 1]);

// The vendor identification (bytes 8-15) up to its first NUL, a space at
// character 8 and the product identification (bytes 16-31) from character 9,
// each byte widened to a CHAR16, then CollapseSpaces. A NUL inside the vendor
// field therefore ends the text before the product, as the field's layout
// has it. FALSE when the data end before byte 32.
BOOLEAN ScsiInquiryText(const VOID *Inquiry, UINTN Size, CHAR16 Text[SCSI_INQUIRY_TEXT_LENGTH + 1]);
