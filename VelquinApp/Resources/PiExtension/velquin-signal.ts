// Velquin's extension for the pi coding agent. The setup wizard installs this file into pi's
// extensions folder; what it does there arrives with that installer.
export default function (): void {}
