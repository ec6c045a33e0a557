// Sending feedback: the one bridge member that needs the user's consent before it reaches the host.
(function () {
  'use strict';

  const core = window.__tessarynBridge;
  const NO_CONSENT = 'Controleer je tekst en bijlagen en geef toestemming om te versturen.';

  async function submitFeedback(details) {
    const d = details && typeof details === 'object' ? details : {};
    if (d.consent !== true) throw new Error(NO_CONSENT);
    const email = typeof d.contactEmail === 'string' && d.contactEmail ? d.contactEmail : null;
    return core.accountInvoke('feedback_submit', {
      category: d.category, message: d.message, contactEmail: email, attachmentIds: d.attachmentIds,
    });
  }

  core.publish({ submitFeedback });
})();
