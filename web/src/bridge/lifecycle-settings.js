// Reading and changing the two window preferences of this installation: what the close button does
// and whether Tessaryn starts at login.
(function () {
  'use strict';
  const core = window.__tessarynBridge;
  if (!core) return;
  const { bridge, invoke } = core;
  const BEHAVIORS = new Set(['quit', 'minimize', 'tray']);
  const TEXT = Object.freeze({
    preview: 'Deze instellingen zijn beschikbaar in de geïnstalleerde Windows-app.',
    notNative: 'Open de Windows-app om je venstervoorkeuren te wijzigen.',
    busy: 'Rond eerst de huidige handeling af.',
    invalid: 'Kies een geldige venstervoorkeur.',
  });

  async function lifecycleSettings() {
    if (!bridge.native) {
      return { startWithWindows: false, closeBehavior: 'quit', startupAvailable: false, trayAvailable: false, warning: TEXT.preview };
    }
    return invoke('desktop_lifecycle_settings', {});
  }

  async function updateLifecycleSettings(settings) {
    if (!bridge.native) throw new Error(TEXT.notNative);
    if (bridge.closing || bridge.locking || bridge.credentialChange || bridge.backupFlow || bridge.updateInstalling
      || bridge.busy) throw new Error(TEXT.busy);
    const given = settings && typeof settings === 'object' ? settings : {};
    const { startWithWindows, closeBehavior } = given;
    if (typeof startWithWindows !== 'boolean' || typeof closeBehavior !== 'string' || !BEHAVIORS.has(closeBehavior)) {
      throw new Error(TEXT.invalid);
    }
    const answer = await invoke('desktop_lifecycle_update', { settings: { startWithWindows, closeBehavior } });
    window.dispatchEvent(new CustomEvent('tessaryn:lifecycle-settings', { detail: answer }));
    return answer;
  }

  core.publish({ lifecycleSettings, updateLifecycleSettings });
})();
