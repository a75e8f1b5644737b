// Enabled only in the throw-away sessions of scripts/desktop-screenshots.sh:
// the script drives the shell through Eval (virtual pointer and keyboard,
// window geometry) and takes its pictures through the Screenshot interface,
// both of which the shell keeps closed outside its unsafe mode. A real
// session starts on the overview; the pictures want the desktop.
const Main = imports.ui.main;

function init() {
    return {
        enable() {
            global.context.unsafe_mode = true;
            if (Main.layoutManager._startingUp)
                Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
            else
                Main.overview.hide();
        },
        disable() {
            global.context.unsafe_mode = false;
        },
    };
}
