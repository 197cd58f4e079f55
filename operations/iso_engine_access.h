// The engine object a CIsoOperations owns, for the operations layer's own files and for the
// tests beneath the front ends. Front ends never include this: they use the calls of
// CIsoOperations (iso_operations.h) and CIsoProgress (iso_progress.h).
#pragma once

#include "Common/iso/zuna_iso_interface.h"
#include "operations/iso_operations.h"

class IsoEngineAccess
{
public:
    // Null until an image was opened, and again after CloseImage.
    static CZUNA_ISO_Interface* Engine(const CIsoOperations& a_ops) { return a_ops.m_pEngine; }
};
