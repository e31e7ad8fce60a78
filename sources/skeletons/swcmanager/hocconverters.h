#pragma once
// NEURON HOC morphologies. The exporter splits a skeleton graph into unbranched sections of
// an array named "sections", one SectionList per skeleton type; the importer reads files of
// that layout back into a graph, and files of sections created under names of their own as
// NEURON writes them (hocnamedsections.h).
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "voxels/swcgraph.h"

struct HOCSection {
    int32_t index = 0;
    int32_t type = 0;
    std::vector<SWCP::Vertex> points;
    std::shared_ptr<HOCSection> parent;
    // Where the section joins its parent: at this fraction of the parent's length (1: its
    // end), with the section's own end 0 (its first point) or 1 (its last).
    float parentPosition = 1.0f;
    int32_t childEnd = 0;
};

class HOCImporter {
public:
    // Fills `graph`; the type names come from the setting "swcTypes".
    explicit HOCImporter(SWCP::Graph& graph);
    // False (logged) when "swcTypes" or a number of a file cannot be read; the graph is
    // then left as it was.
    bool Import(const std::vector<std::filesystem::path>& files);
    std::map<int64_t, int32_t> GetSectionMapping() const;

private:
    bool ParseFiles(const std::vector<std::filesystem::path>& files);
    bool ParseSectionsLayout(const std::filesystem::path& file, const std::string& text, int64_t& pointCounter);
    void BuildGraph();

    SWCP::Graph& m_graph;
    bool m_typesValid = false;
    std::map<std::string, int32_t> m_typeOfName;
    std::vector<std::shared_ptr<HOCSection>> m_sections;
};

class HOCExporter {
public:
    explicit HOCExporter(const SWCP::Graph& graph);
    // The HOC text; false when the file cannot be written or "swcTypes" cannot be read.
    bool Write(const std::filesystem::path& path, const std::string& projectName, const std::map<int64_t, int64_t>& rows);
    std::string GetTypeName(int32_t type) const;
    const std::vector<std::shared_ptr<HOCSection>>& GetSections() const { return m_sections; }

private:
    void BuildSections();

    SWCP::Graph m_graph;
    bool m_typesValid = false;
    std::map<int32_t, std::string> m_nameOfType;
    std::map<int64_t, std::set<int64_t>> m_adjacency;
    std::map<int64_t, SWCP::Vertex> m_vertexOfId;
    std::vector<int64_t> m_endPoints;
    std::vector<std::shared_ptr<HOCSection>> m_sections;
};
