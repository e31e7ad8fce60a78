#pragma once
// What cards reach of the running application: its session, menus, projects and viewer.
#include <memory>

class CardSceneHost;
class qvApplication;

std::unique_ptr<CardSceneHost> MakeCardSceneHost(qvApplication& application);
