// The exported lists, dictionaries and pairs: our own declarations of the standard
// containers, so that every check is ours (ranges without overflow, a list added to itself,
// a key cursor past the end).
%{
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "bindings/containerchecks.h"
// The host knows the path class by this name.
namespace boost { namespace filesystem { using path = std::filesystem::path; } }
%}

namespace std {

template <class T1, class T2> struct pair {
    pair();
    pair(T1 first, T2 second);
    pair(const pair& other);
    T1 first;
    T2 second;
};

template <class T> class vector {
public:
    typedef T value_type;
    vector();
    vector(const vector& other);
    %extend {
        vector(int capacity) {
            QvBindings::CheckCapacity(capacity);
            auto* list = new std::vector< T >();
            list->reserve(static_cast<size_t>(capacity));
            return list;
        }
    }
    size_t size() const;
    size_t capacity() const;
    void reserve(size_t n);
    %rename(Clear) clear;
    void clear();
    %newobject GetRange;
    %newobject Repeat;
    %extend {
        const T& getitem(int index) {
            QvBindings::CheckElementIndex(index, $self->size());
            return (*$self)[index];
        }
        T getitemcopy(int index) {
            QvBindings::CheckElementIndex(index, $self->size());
            return (*$self)[index];
        }
        void setitem(int index, const T& value) {
            QvBindings::CheckElementIndex(index, $self->size());
            (*$self)[index] = value;
        }
        void Add(const T& value) {
            // push_back copies an element of this same list before it grows the storage.
            $self->push_back(value);
        }
        void AddRange(const std::vector< T >& values) {
            if (&values == $self) {
                const std::vector< T > before(values);
                $self->insert($self->end(), before.begin(), before.end());
                return;
            }
            $self->insert($self->end(), values.begin(), values.end());
        }
        std::vector< T >* GetRange(int index, int count) {
            QvBindings::CheckRange(index, count, $self->size());
            return new std::vector< T >($self->begin() + index, $self->begin() + index + count);
        }
        void Insert(int index, const T& value) {
            QvBindings::CheckInsertIndex(index, $self->size());
            $self->insert($self->begin() + index, value);
        }
        void InsertRange(int index, const std::vector< T >& values) {
            QvBindings::CheckInsertIndex(index, $self->size());
            if (&values == $self) {
                const std::vector< T > before(values);
                $self->insert($self->begin() + index, before.begin(), before.end());
                return;
            }
            $self->insert($self->begin() + index, values.begin(), values.end());
        }
        void RemoveAt(int index) {
            QvBindings::CheckElementIndex(index, $self->size());
            $self->erase($self->begin() + index);
        }
        void RemoveRange(int index, int count) {
            QvBindings::CheckRange(index, count, $self->size());
            $self->erase($self->begin() + index, $self->begin() + index + count);
        }
        static std::vector< T >* Repeat(const T& value, int count) {
            QvBindings::CheckCount(count);
            return new std::vector< T >(static_cast<size_t>(count), value);
        }
        void Reverse() {
            std::reverse($self->begin(), $self->end());
        }
        void Reverse(int index, int count) {
            QvBindings::CheckRange(index, count, $self->size());
            std::reverse($self->begin() + index, $self->begin() + index + count);
        }
        void SetRange(int index, const std::vector< T >& values) {
            QvBindings::CheckOverwriteRange(index, values.size(), $self->size());
            if (&values == $self) return;  // every element onto itself
            std::copy(values.begin(), values.end(), $self->begin() + index);
        }
    }
};

template <class K, class T> class map {
public:
    typedef K key_type;
    typedef T mapped_type;
    map();
    map(const map& other);
    size_t size() const;
    bool empty() const;
    %rename(Clear) clear;
    void clear();
    %extend {
        const mapped_type& getitem(const key_type& key) {
            auto it = $self->find(key);
            if (it == $self->end()) throw std::out_of_range("key not found");
            return it->second;
        }
        void setitem(const key_type& key, const mapped_type& value) {
            (*$self)[key] = value;
        }
        bool ContainsKey(const key_type& key) {
            return $self->find(key) != $self->end();
        }
        void Add(const key_type& key, const mapped_type& value) {
            if ($self->find(key) != $self->end()) throw std::out_of_range("key already exists");
            $self->emplace(key, value);
        }
        bool Remove(const key_type& key) {
            return $self->erase(key) > 0;
        }
        std::map< K, T >::iterator* create_iterator_begin() {
            return new std::map< K, T >::iterator($self->begin());
        }
        const key_type& get_next_key(std::map< K, T >::iterator* cursor) {
            // Past the last key the cursor has nothing to read: reported, not read.
            if (!cursor || *cursor == $self->end()) throw std::out_of_range("cursor past the last key");
            const auto& key = (*cursor)->first;
            ++(*cursor);
            return key;
        }
        void destroy_iterator(std::map< K, T >::iterator* cursor) {
            delete cursor;
        }
    }
};

}  // namespace std

%define QV_SEARCHABLE_LIST(TYPE)
%extend std::vector< TYPE > {
    bool Contains(const TYPE& value) {
        return std::find($self->begin(), $self->end(), value) != $self->end();
    }
    int IndexOf(const TYPE& value) {
        auto it = std::find($self->begin(), $self->end(), value);
        return it == $self->end() ? -1 : static_cast<int>(it - $self->begin());
    }
    int LastIndexOf(const TYPE& value) {
        auto it = std::find($self->rbegin(), $self->rend(), value);
        return it == $self->rend() ? -1 : static_cast<int>($self->rend() - it) - 1;
    }
    bool Remove(const TYPE& value) {
        auto it = std::find($self->begin(), $self->end(), value);
        if (it == $self->end()) return false;
        $self->erase(it);
        return true;
    }
}
%enddef

QV_SEARCHABLE_LIST(int)
QV_SEARCHABLE_LIST(std::string)

%template(BoolPair) std::pair< bool, bool >;
%template(IntPair) std::pair< int, int >;

%template(IntList) std::vector< int >;
%template(StringList) std::vector< std::string >;
%template(PathList) std::vector< boost::filesystem::path >;
%template(RasterList) std::vector< Raster >;
%template(Vec4List) std::vector< glm::vec4 >;
// A point list is known to SWIG as a class (so copied as itself) but has no host class.
%template() std::vector< glm::vec3 >;
%template(CountVector) std::vector< std::vector< glm::vec3 > >;
%template(FileHandleList) std::vector< KZ::FileHandle >;
%template(AboutLicenseList) std::vector< AboutJSONParser::AboutLicenseEntry >;

%template(FloatStringDict) std::map< float, std::string >;
%template(StringToIntMap) std::map< std::string, int >;
%template(StringToIntPairMap) std::map< std::string, std::pair< int, int > >;
%template(IndexedPathsMap) std::map< int, boost::filesystem::path >;
