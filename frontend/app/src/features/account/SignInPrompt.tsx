// The sign-in card centred in the assistant's column while nobody is signed in.
import { SignInPanel } from "./SignInPanel";

export function SignInPrompt({ hintKey }: { hintKey: string }) {
  return (
    <div className="flex h-full min-h-0 flex-1 items-center justify-center p-6">
      <div className="w-full max-w-[24rem]">
        <SignInPanel hintKey={hintKey} />
      </div>
    </div>
  );
}
