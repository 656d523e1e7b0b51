// The description of a USB device from its string descriptors (USB 2.0,
// section 9.6.7): bLength, bDescriptorType 3, then UTF-16LE text without a
// terminator. Pure functions over the bytes the device returned, so the host
// fuzzes them directly.
#pragma once

#include "Uefi.h"

// The most text a string descriptor carries: (255 - 2) / 2 characters.
#define USB_STRING_LENGTH 126
// Manufacturer, a space, product, a space, serial number.
#define USB_DESCRIPTION_LENGTH (3 * USB_STRING_LENGTH + 2)

// The text of the descriptor in the first Size bytes at Descriptor, NUL
// terminated into Text; returns its length. The device's length byte is
// believed only as far as the data go: a length under 2, a descriptor of
// another type or a short reply give no text, an odd length loses its odd
// byte, a length beyond Size is cut to Size, and the text ends at a NUL
// character.
UINTN UsbStringDescriptorText(const VOID *Descriptor, UINTN Size, CHAR16 Text[USB_STRING_LENGTH + 1]);

// Manufacturer, a space, product, a space, serial number (each terminated
// within USB_STRING_LENGTH characters, a missing one empty), then
// CollapseSpaces, into Text. FALSE when all three are empty.
BOOLEAN UsbDescriptionText(const CHAR16 *Manufacturer, const CHAR16 *Product, const CHAR16 *Serial,
                           CHAR16 Text[USB_DESCRIPTION_LENGTH + 1]);
