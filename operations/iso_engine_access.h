// The engine object a CIsoOperations owns, for the operations layer's own files and for the
// tests beneath the front ends. Front ends never include this: they use the calls of
// CIsoOperations (iso_operations.h) and CIsoProgress (iso_progress.h).
#pragma once

#include "Common/iso/iso_dirent.h"
#include "Common/iso/zuna_iso_interface.h"
#include "operations/iso_operations.h"

// A directory record as CIsoOperations takes and returns it: the engine's record under a
// name of this layer, so that iso_operations.h names no engine type.
struct IsoDirRecord : ISO_DirEnt
{
    IsoDirRecord() = default;
    IsoDirRecord(const ISO_DirEnt& a_rec) : ISO_DirEnt(a_rec) {}
};
static_assert(sizeof(IsoDirRecord) == sizeof(ISO_DirEnt));

// One open directory listing.
struct IsoFindHandle
{
    int32_t m_nOffset;        // position of the entry returned last; 48 (the parent) when new
    IsoDirRecord m_DirRecord; // the directory being listed
};

class IsoEngineAccess
{
public:
    // Null until an image was opened, and again after CloseImage.
    static CZUNA_ISO_Interface* Engine(const CIsoOperations& a_ops) { return a_ops.m_pEngine; }
};
