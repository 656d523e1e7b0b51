// Placeholder translation unit until the boot manager's first file lands.
