-- Plays the opening scene, then hands over to the main menu.
local scene = require("scene")

function intro()
    scene.fade_in(1.5)
    scene.say("captain", "The fleet is waiting, commander.")
    scene.fade_out(1.0)
    scene.load("ui/menu/main.layout")
end
