#pragma once

#include <functional>
#include <memory>

class DatabaseDocument;
class SectionHost;
class StructureSectionInterface;
class UseSectionInterface;

// The two sections of a database window, made once its window exists. The library hands them
// to each window it opens; an empty one leaves its section empty.
struct SectionFactories {
    std::function<std::unique_ptr<UseSectionInterface>(SectionHost& host,
                                                       DatabaseDocument& document)>
        makeUseSection;
    std::function<std::unique_ptr<StructureSectionInterface>(SectionHost& host,
                                                             DatabaseDocument& document)>
        makeStructureSection;
};
