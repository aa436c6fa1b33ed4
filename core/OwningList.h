#pragma once
// The shape of the model's lists (messages, event sources, batch settings): items
// owned one by one, so that an item handed out keeps its place in memory while the
// list grows, indexed by int as the model counts them. A list's default indexed
// property (a message list's EventLogMessages, a source list's EventSource) is
// operator[], read through GetListItem and written through SetListItem, the
// accessor names the model gives it; each list adds its own JSON and XML forms:
//   TEventLogMessageList list;  list.Add(message);  list[0] == list.GetListItem(0)
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "core/JsonText.h"

template <class T>
class TOwningList {
public:
    TOwningList() = default;
    TOwningList(const TOwningList& ASource) {
        FList.reserve(ASource.FList.size());
        for (const auto& item : ASource.FList) FList.push_back(std::make_unique<T>(*item));
    }
    TOwningList(TOwningList&&) noexcept = default;
    TOwningList& operator=(const TOwningList& ASource) {
        if (this != &ASource) *this = TOwningList(ASource);
        return *this;
    }
    TOwningList& operator=(TOwningList&&) noexcept = default;
    ~TOwningList() = default;

    int Count() const { return static_cast<int>(FList.size()); }

    // An index outside 0..Count-1 raises EArgumentOutOfRangeException "Argument out of range".
    T& GetListItem(int AIndex) {
        CheckListIndex(AIndex, FList.size());
        return *FList[static_cast<std::size_t>(AIndex)];
    }
    const T& GetListItem(int AIndex) const {
        CheckListIndex(AIndex, FList.size());
        return *FList[static_cast<std::size_t>(AIndex)];
    }
    T& operator[](int AIndex) { return GetListItem(AIndex); }
    const T& operator[](int AIndex) const { return GetListItem(AIndex); }
    // Replaces the item at AIndex, with the same check; a reference to the item it
    // held no longer holds.
    void SetListItem(int AIndex, T AValue) {
        CheckListIndex(AIndex, FList.size());
        FList[static_cast<std::size_t>(AIndex)] = std::make_unique<T>(std::move(AValue));
    }

    void Add(T AValue) { FList.push_back(std::make_unique<T>(std::move(AValue))); }
    void Delete(int AIndex) {
        CheckListIndex(AIndex, FList.size());
        FList.erase(FList.begin() + AIndex);
    }
    void Clear() { FList.clear(); }

    // The items' JSON objects, in order. A template of its own, made only where it is called,
    // so that a list's header needs no more of the JSON library than its declarations.
    template <class TJson = nlohmann::ordered_json>
    TJson ToJsonArray() const {
        TJson array = TJson::array();
        for (const auto& item : FList) array.push_back(item->ToJsonObject());
        return array;
    }

    // Equal when they hold equal items in the same order.
    friend bool operator==(const TOwningList& ALeft, const TOwningList& ARight) {
        if (ALeft.FList.size() != ARight.FList.size()) return false;
        for (std::size_t i = 0; i < ALeft.FList.size(); ++i)
            if (!(*ALeft.FList[i] == *ARight.FList[i])) return false;
        return true;
    }

protected:
    std::vector<std::unique_ptr<T>> FList;
};
