/*
 * Routes a card manager's work through the TaskManager singleton: posted jobs go to the main
 * thread, while a save becomes a Task at the front of the queue that carries its completion along.
 */
#include "application/services/media/corecardservices.h"

#include <memory>
#include <utility>

#include "taskmanager/task.h"
#include "taskmanager/taskmanager.h"

CardManager::Services MakeCardManagerServices(VolumeLibrary* library) {
    CardManager::Services cards;
    cards.library = library;
    cards.postToFrameThread = [](std::function<void()> job) {
        TaskManager::GetInstance().PostToMainThread(std::move(job));
    };
    cards.runTaskFirst = [](std::function<void()> work, std::function<void()> completion) {
        TaskManager::GetInstance().AddTaskToFront(std::make_unique<Task>(std::move(work), std::move(completion), "Save card"));
    };
    return cards;
}
