/*
 * Encodes label instances to bytes, stores them one per key and reads whole groups back. Both
 * group readers go through ReadGroup, which walks the keys under a prefix and hands each value to
 * the decoder it was given. A write turns the record name into an experiment key, encodes into a
 * memory file and puts those bytes. Names are built from the record's own fields, so a changed
 * field means a different name.
 */
#include "pointannotations/labelmanager/labelrecords.h"

#include <cstdio>
#include <memory>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "projectfileio/annotationrecords.h"

namespace {

std::string Number(float value) {
    char buffer[64];
    // The longest float, about -3.4e38, takes 47 characters with "%f", so it fits the 64-byte
    // buffer.
    std::snprintf(buffer, sizeof(buffer), "%f", double(value));
    return buffer;
}

std::string Coordinates(const glm::vec3& p) { return Number(p.x) + "_" + Number(p.y) + "_" + Number(p.z); }

using Reader = bool (*)(const KZ::FileHandle&, LabelInstanceRecord&);

bool ReadGroup(const ProjectIO::DBAccessor& db, const std::string& fullPrefix, LabelInstanceRecords& instances,
               Reader read) {
    // Cleared before the early return, so an empty prefix hands back an empty list and not the
    // caller's old entries.
    instances.clear();
    if (fullPrefix.empty()) return true;  // a prefix that did not fit: not every record of the store
    for (ProjectIO::DBAccessor::Iterator it(db, fullPrefix); it.Valid(); it.Next()) {
        if (it.IsValueEmpty()) continue;
        LabelInstanceRecord record;
        const std::string key = it.GetKey();
        if (read(it.GetValue(), record))
            instances.emplace_back(key, std::move(record));
        else
            Print(LogWarning, "The label record \"%s\" is damaged and is left out", key.c_str());
    }
    return true;
}

}  // namespace

bool WriteScaledLabelInstance(const KZ::FileHandle& file, const LabelInstanceRecord& instance) {
    // ReadScaledLabelInstance reads in this same order; changing one side alone would make stored
    // records unreadable.
    return KZ::Write(file, instance.position) && KZ::Write(file, instance.text) && KZ::Write(file, instance.scale);
}

bool ReadScaledLabelInstance(const KZ::FileHandle& file, LabelInstanceRecord& instance) {
    return KZ::Read(file, instance.position) && KZ::Read(file, instance.text) && KZ::Read(file, instance.scale);
}

bool ReadLegacyLabelInstance(const KZ::FileHandle& file, LabelInstanceRecord& instance) {
    // Set here because this encoding carries no scale and a reused record could still hold one.
    instance.scale = 0.0f;
    return KZ::Read(file, instance.position) && KZ::Read(file, instance.text);
}

bool ReadLabelInstancesFromDB(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                              LabelInstanceRecords& instances) {
    return ReadGroup(db, fullPrefix, instances, &ReadLegacyLabelInstance);
}

bool ReadScaledLabelInstancesFromDB(const ProjectIO::DBAccessor& db, const std::string& groupName,
                                    LabelInstanceRecords& instances) {
    return ReadGroup(db, ProjectIO::ExperimentKey(db, groupName), instances, &ReadScaledLabelInstance);
}

bool WriteScaledLabelInstanceToDB(ProjectIO::DBAccessor& db, const std::string& recordName,
                                  const LabelInstanceRecord& instance) {
    const std::string fullKey = ProjectIO::ExperimentKey(db, recordName);
    if (fullKey.empty()) return false;
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), {});
    if (!WriteScaledLabelInstance(file, instance)) return false;
    // Pointer and size are both given because the bytes can hold zeros, as the float 1.0 does,
    // where a C string would end.
    return db.Put(fullKey, std::string(static_cast<const char*>(file.GetPointerConst()), file.GetSize()));
}

std::string LegacyLabelRecordName(const LabelInstanceRecord& instance) {
    return "labelInstances::" + instance.text + Coordinates(instance.position);
}

std::string ScaledLabelRecordName(const LabelInstanceRecord& instance) {
    // Text "A" at (1, 2.5, 0) with scale 2 gives
    // "labelInstancesScaled::A1.000000_2.500000_0.000000_scale:2.000000".
    return "labelInstancesScaled::" + instance.text + Coordinates(instance.position) + "_scale:" + Number(instance.scale);
}
