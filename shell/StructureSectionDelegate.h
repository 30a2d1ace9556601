#pragma once

// What the structure editor tells its database window.
class StructureSectionDelegate {
public:
    virtual ~StructureSectionDelegate() = default;
    // After changes that rewrite records.
    virtual void reloadDbData() = 0;
    // After other structure changes.
    virtual void reloadDbStructure() = 0;
};
