#include "operations/iso_progress.h"

#include "operations/iso_engine_access.h"

CIsoProgress::CIsoProgress(std::initializer_list<CIsoOperations*> a_ops)
    : m_pCounter(std::make_unique<ZunaSectorCounter>()), m_ops(a_ops)
{
    for (CIsoOperations* pOps : m_ops)
        if (CZUNA_ISO_Interface* pEngine = IsoEngineAccess::Engine(*pOps))
            pEngine->SetCounter(m_pCounter.get());
}

CIsoProgress::~CIsoProgress()
{
    // Only an engine still counting into this object lets go of it: one opened since then
    // never had it.
    for (CIsoOperations* pOps : m_ops)
    {
        CZUNA_ISO_Interface* pEngine = IsoEngineAccess::Engine(*pOps);
        if (pEngine != nullptr && pEngine->Counter() == m_pCounter.get())
            pEngine->SetCounter(nullptr);
    }
}

uint64_t CIsoProgress::Done() const
{
    return m_pCounter->m_uRead.load(std::memory_order_relaxed) +
           m_pCounter->m_uWritten.load(std::memory_order_relaxed);
}

void CIsoProgress::RequestCancel()
{
    m_pCounter->m_bCancel.store(true, std::memory_order_release);
}
