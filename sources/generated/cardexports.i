// Cards: saved views of one or two projects, kept by the session's card manager (Core's) or
// by one the host makes. A card record's vectors are reached by address, its rotations cross
// as copies; records, maps and JSON values returned are the host's to free.
%{
#include <json/value.h>
#include <glm/ext/quaternion_float.hpp>
#include "bindings/cardexports.h"
#include "cards/cardmanager.h"
#include "cards/cardrecord.h"
%}

%feature("novaluewrapper") CardRecord;
%feature("novaluewrapper") glm::quat;
%feature("novaluewrapper") Json::Value;
%feature("novaluewrapper") std::map< std::string,CardRecord >;

struct CardRecord {
    CardRecord();
    ~CardRecord();
    glm::vec3 m_user_position;
    glm::vec3 m_scene_position;
    glm::vec3 m_scene_scale;
    glm::vec3 m_position_2;
    glm::vec3 m_scale_2;
    std::string m_title;
    std::string m_description;
    std::string m_projectName;
    std::string m_projectName_2;
    std::string m_shaderSettings;
    std::string m_shaderSettings_2;
    std::string m_imageFilename;
    std::string m_imageDataFull;
    std::string m_imageDataThumbnail;
    int m_currentFrame;
    bool m_hasPose;
    bool m_has_2;
};

%define QV_CARD_ROTATION(NAME)
%extend CardRecord {
    glm::quat NAME ## _get() { return $self->NAME; }
    void NAME ## _set(glm::quat value) { $self->NAME = value; }
}
%enddef
QV_CARD_ROTATION(m_user_rotation)
QV_CARD_ROTATION(m_scene_rotation)
QV_CARD_ROTATION(m_rotation_2)

%newobject CardRecord::ToJson;
%extend CardRecord {
    Json::Value* ToJson() { return new Json::Value($self->ToJson()); }
    void FromJson(Json::Value value) { $self->FromJson(value); }
    bool PoseFromJson(Json::Value value) { return $self->PoseFromJson(value); }
    void ScenePoseFromJson(Json::Value value) { $self->ScenePoseFromJson(value); }
}

%nodefaultctor CardManager;
class CardManager {
public:
    ~CardManager();
};

%newobject CardManager::GetIsRestoringSharedCard;
%extend CardManager {
    // Storage only: saves run at once on the caller's thread, restores do nothing.
    CardManager() { return new CardManager(); }
    CardManager(Core* core) { return QvBindings::NewCardManager(core); }
    CardRecord CreateCard() { return $self->CreateCard(); }
    void CreateTest() { $self->CreateTest(); }
    bool DeleteCard(const std::string& first, const std::string& second) { return $self->DeleteCard(first, second); }
    CardRecord GetCard(const std::string& first, const std::string& second) { return $self->GetCard(first, second); }
    std::pair< bool,CardRecord >* GetIsRestoringSharedCard() { return new std::pair< bool,CardRecord >($self->GetIsRestoringSharedCard()); }
    void SetIsRestoringSharedCard(bool restoring) { $self->SetIsRestoringSharedCard(restoring); }
    std::map< std::string,CardRecord > GetProjectCards(const std::string& project) { return $self->GetProjectCards(project); }
    static CardRecord GetSupplementalCard(const boost::filesystem::path& path) { return CardManager::GetSupplementalCard(path.string()); }
    static bool SaveCardToFile(const CardRecord& card, const boost::filesystem::path& path) { return CardManager::SaveCardToFile(card, path.string()); }
    void RefreshProjectTreeView() { $self->RefreshProjectTreeView(); }
    void RestoreState(CardRecord card, bool isShared, bool isPlaceholder) { $self->RestoreState(card, isShared, isPlaceholder); }
    void RestoreState(CardRecord card, bool isShared) { $self->RestoreState(card, isShared, false); }
    void RestoreState(CardRecord card) { $self->RestoreState(card, false, false); }
    void RestoreState(CardRecord card, const std::string& attachedName) { $self->RestoreState(card, attachedName); }
    void SaveCard(CardRecord card, Raster picture) { $self->SaveCard(std::move(card), std::move(picture)); }
    bool SaveCardToDB(const std::string& first, const std::string& second, const CardRecord& card) { return $self->SaveCardToDB(first, second, card); }
    void SetCardSavedCallback(CSharpCallback* callback) { $self->SetCardSavedCallback(callback); }
    void SetRefreshProjectInfoCallback(CSharpCallback* callback) { $self->SetRefreshProjectInfoCallback(callback); }
    void SetRefreshProjectTreeViewCallback(CSharpCallback* callback) { $self->SetRefreshProjectTreeViewCallback(callback); }
}

%template(ProjectCards) std::map< std::string, CardRecord >;
