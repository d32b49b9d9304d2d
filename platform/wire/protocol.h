#pragma once

#include <QLatin1String>
#include <QtGlobal>

// What a client and orvello-server say to each other over one WebSocket.
//
// Every binary message is one frame: one CBOR map (frame.h).
//   Request   {"id": uint, "op": text, "args": map}
//   Response  {"id": uint, "result": any}                          on success
//             {"id": uint, "error": {"code": text, "message": text}} on failure
//   Push      {"push": text, "args": map}                           (no id)
//   Part      {"part": uint, "parts": uint, "size": uint, "data": bytes,
//              "of": {"id": uint} or {"push": text, "listenId"?: uint}}
// A frame is at most the receiver's frame limit (4 MiB by default). An
// answer or push larger than that (a query's or a listener's many large
// documents) goes as Parts: its encoded bytes cut in order into "parts"
// frames, each under the limit, numbered from 0, all with the whole
// frame's byte count "size", and "of" on the first saying whose it is.
// They are sent one right after the other, nothing between them; the
// receiver appends each part's "data" and reads the bytes as the one frame
// once the last has come (frame_parts.h). A client that will not hold a
// frame that large fails the request or listener "of" names
// ("resource-exhausted") and throws the rest of the parts away; a part out
// of order or a frame between them is a malformed frame. Only the server
// sends parts.
// Besides these, both ends send WebSocket pings: the server every 30 s,
// dropping a connection silent for two of those; the client after 30 s
// without a word, giving the connection up when the pong does not come
// within as long again.
// The id is the client's: the server answers each request once, with the
// same id, in any order. Error codes are the platform's ("invalid-argument",
// "unauthenticated", "permission-denied", "not-found", "aborted",
// "failed-precondition", "unavailable", "resource-exhausted", "internal", …).
//
// Values, queries, writes and documents inside args and results are encoded
// by wire_codec.h; the names below ("StoredDocument", "QueryDefinition", …)
// refer to those encodings. store_messages.h has the store operations' args
// and results as types.
namespace wire {

inline constexpr int kProtocolVersion = 1;

namespace ops {

// {version: 1} → {version: 1}. The first request on a connection; a server
// that does not speak the client's version answers "failed-precondition".
inline constexpr QLatin1String kHello("hello");

// {path: text} → {doc: StoredDocument or null}
inline constexpr QLatin1String kGet("get");

// {query: QueryDefinition} → {docs: [StoredDocument]} in the query's order.
inline constexpr QLatin1String kQuery("query");

// {query: QueryDefinition} → {count: int}
inline constexpr QLatin1String kCount("count");

// {commitId: text, writes: [WriteOperation], expected: [ReadVersion]}
//   → {time: Timestamp, sequence: int}
// commitId is chosen by the client and unique per commit: a resend with the
// same id (after a lost answer or a crash) is applied once and answers what
// the first one did. `sequence` is the commit sequence, the one "listen"
// resumes from. A changed expected version answers "aborted".
inline constexpr QLatin1String kCommit("commit");

// {listenId: uint, target: {path: text} or {query: QueryDefinition},
//  sinceSequence: int (0: nothing seen yet)} → {}
// then, whenever what the target matches may have changed, a push
// "changes" (below). listenId is the client's and names the listener on this
// connection only.
inline constexpr QLatin1String kListen("listen");

// {listenId: uint} → {}. No "changes" for it arrive after the answer.
inline constexpr QLatin1String kUnlisten("unlisten");

// Accounts. A signed-in answer is the AuthUser
//   {uid, email, displayName, emailVerified: bool, token}
// where token is the session token: kept by the client (secure storage) and
// given to "auth.resume" on a later connection. The connection is signed in
// as that user from the answer on; every other request but "hello" answers
// "unauthenticated" until then. Account errors keep the account service's
// codes ("invalid-credential", "email-already-in-use", "too-many-requests",
// …).
// {email, password, displayName?: text} → signed-in answer. The address and
// the name pass the app's own checks ("invalid-email", "invalid-argument");
// a connection, and a peer address, make only so many an hour
// ("too-many-requests").
inline constexpr QLatin1String kAuthSignUp("auth.signUp");
// {email, password} → signed-in answer, or the error
// "multi-factor-auth-required" whose map also holds
//   {resolverId: text, hints: [{uid, displayName, factorId}]}
inline constexpr QLatin1String kAuthSignIn("auth.signIn");
// {resolverId, factorUid?: text (default: the first hint), code: text}
//   → signed-in answer. The resolver belongs to the connection that got it.
inline constexpr QLatin1String kAuthResolveSecondFactor("auth.resolveSecondFactor");
// {token} → signed-in answer (the same token), or "user-token-expired" /
// "user-disabled" / "user-not-found".
inline constexpr QLatin1String kAuthResume("auth.resume");
// {} → {}. Ends the connection's session (its token opens nothing after).
inline constexpr QLatin1String kAuthSignOut("auth.signOut");

// The signed-in user's account. These answer "unauthenticated" on a
// connection that is not signed in, and most answer
//   {user: AuthUser without token, photoUrl: text included}
// — the user as the account is after the request — so that the client
// updates its record. Those that change a password or the second factors
// ask for a recent sign-in ("requires-recent-login") as the account
// service does.
// {displayName?: text, photoUrl?: text} → {user}. An empty text clears it;
// a field left out is left as it is.
inline constexpr QLatin1String kAuthUpdateProfile("auth.updateProfile");
// {password: text} → {user}. Ends the account's other sessions; this
// connection's goes on.
inline constexpr QLatin1String kAuthUpdatePassword("auth.updatePassword");
// {email, password} → {user}, or "multi-factor-auth-required" as for
// "auth.signIn"; its "auth.resolveSecondFactor" answers the signed-in answer
// with the connection's own token.
inline constexpr QLatin1String kAuthReauthenticate("auth.reauthenticate");
// {} → {}. The account and its sessions are gone; the connection is signed
// out.
inline constexpr QLatin1String kAuthDeleteUser("auth.deleteUser");
// {} → {}. The server mails the code to the account's address.
inline constexpr QLatin1String kAuthSendEmailVerification("auth.sendEmailVerification");
// {} → {secret: {enrollmentSessionId, secretKey, codeLength: int,
//  codeIntervalSeconds: int, hashingAlgorithm}}. The set-up belongs to the
// connection's session.
inline constexpr QLatin1String kAuthGenerateTotpSecret("auth.generateTotpSecret");
// {enrollmentSessionId, code, displayName?: text} → {user}
inline constexpr QLatin1String kAuthEnrollTotp("auth.enrollTotp");
// {} → {factors: [{uid, factorId, displayName, enrollmentTime: int (ms
// since the epoch, UTC)}]}
inline constexpr QLatin1String kAuthEnrolledFactors("auth.enrolledFactors");
// {factorUid} → {user}
inline constexpr QLatin1String kAuthUnenroll("auth.unenroll");

// Action codes, which need no sign-in (the code is the proof); on a
// signed-in connection the answer also holds {user}.
// {email} → {}. The same answer whether or not the address has an account,
// and the same "too-many-requests" past the hourly share of one address or
// of one connection.
inline constexpr QLatin1String kAuthSendPasswordResetEmail("auth.sendPasswordResetEmail");
// {code} → {}. Applies an address verification code.
inline constexpr QLatin1String kAuthApplyActionCode("auth.applyActionCode");
// {code} → {email}: the address a reset code belongs to.
inline constexpr QLatin1String kAuthVerifyPasswordResetCode("auth.verifyPasswordResetCode");
// {code, password} → {}. Ends every session of the account but this
// connection's.
inline constexpr QLatin1String kAuthConfirmPasswordReset("auth.confirmPasswordReset");

// Objects (the object storage) and server functions, for a signed-in
// connection only ("unauthenticated" otherwise). An object's metadata is
//   ObjectMeta {fullPath, name, contentType, size: int, timeCreated: int,
//               updated: int (both ms since the epoch, UTC), md5Hash: text}
// Paths are the object store's ("receipts/g1/e1/receipt"); the server's
// storage rules decide by path who may read and write ("permission-denied").
// Objects travel in chunks of at most kObjectChunkBytes, so that no frame
// nears its limit and neither end holds a whole object for one frame.
inline constexpr qsizetype kObjectChunkBytes = 1024 * 1024;
// {path} → {meta: ObjectMeta}, or "object-not-found".
inline constexpr QLatin1String kStorageMetadata("storage.metadata");
// {path, offset: int, length: int (at most kObjectChunkBytes)}
//   → {meta: ObjectMeta, data: bytes}: the bytes of the object as `meta`
// describes it, from offset (fewer at its end). A client reading in several
// chunks compares each chunk's meta: a different one means the object was
// replaced meanwhile.
inline constexpr QLatin1String kStorageRead("storage.read");
// {path, contentType: text, size: int} → {uploadId: text}. Refused before
// any byte moves: a size or content type the path's rule does not take
// ("invalid-argument"), a path the caller may not write.
inline constexpr QLatin1String kStorageBeginUpload("storage.beginUpload");
// {uploadId, offset: int (the bytes sent so far), data: bytes} → {received: int}
inline constexpr QLatin1String kStorageUploadChunk("storage.uploadChunk");
// {uploadId, md5Hash: text (Base64 of the bytes' MD5)} → {meta: ObjectMeta}.
// The object is replaced only now, whole; an upload left unfinished (the
// connection dropped) changes nothing.
inline constexpr QLatin1String kStorageFinishUpload("storage.finishUpload");
// {path} → {}, or "object-not-found".
inline constexpr QLatin1String kStorageDelete("storage.delete");
// {folder} → {items: [text], prefixes: [text]} (object_storage.h's ListResult)
inline constexpr QLatin1String kStorageList("storage.list");
// {name: text, data: map} → {data: map}: runs the server function `name` as
// the connection's account. Its refusals keep the functions' codes
// ("not-found", "unavailable", "permission-denied", "invalid-argument",
// "internal").
inline constexpr QLatin1String kFunctionsCall("functions.call");

// Push messages between devices. A device is an installation's token
// (32 to 200 of A-Z a-z 0-9 _ -), registered by the connection that holds
// it for the account signed in there, together with the installation's
// secret (the same form), which it shows nobody: the token is published to
// senders, the secret proves the installation. These answer
// "unauthenticated" on a connection that is not signed in.
// {token, secret} → {}. The token stands for this connection's account from
// now on (also when another account on the installation registered it
// before), and what was kept for the token and this account arrives as
// "push.message". "permission-denied" when the token was first registered
// with another secret.
inline constexpr QLatin1String kPushRegister("push.register");
// {token, secret} → {}. The token is forgotten with what was kept for it.
inline constexpr QLatin1String kPushUnregister("push.unregister");
// {token, message: {notification?: {title: text, body: text},
//  data?: {text: text}}} → {messageId: text}. Any signed-in account may
// send to a registered token ("not-found" otherwise); the message goes to
// every device of the token's account, at once to those connected and on
// their next registration to the others, kept for 7 days. The encoded
// message is at most 4096 bytes ("invalid-argument").
inline constexpr QLatin1String kPushSend("push.send");

} // namespace ops

namespace pushes {

// {listenId: uint, sequence: int, upserts: [StoredDocument], current: [text]}
// `upserts`: the matching documents that changed after the sequence the
// client last saw (all of them in the first push of a listener). `current`:
// every path the target matches now, so the client drops whatever it holds
// that is not in it. `sequence`: the commit sequence this push is complete
// up to; a client that reconnects listens again with it as sinceSequence.
inline constexpr QLatin1String kChanges("changes");

// {messageId: text, notification?: {title, body}, data: {text: text},
//  sentTime: int (ms since the epoch, UTC)}: a message for this
// connection's account, sent to the token it registered (ops::kPushSend).
inline constexpr QLatin1String kPushMessage("push.message");

// {}: the connection's session ended under it (the account's password
// changed or was reset elsewhere, the account was deleted or disabled, its
// token was signed out on another connection). The connection is signed
// out from this push on, its listeners gone, as after "auth.signOut"; the
// token opens nothing any more. A connection that signs itself out gets
// no such push, its answer says it.
inline constexpr QLatin1String kSessionEnded("session.ended");

} // namespace pushes

// CBOR tags of the store's values that CBOR has no type of its own for
// (wire_codec.h). The geo point uses the registered tag; the others are
// private to this protocol, whose both ends are ours.
namespace tags {
// 12 bytes: seconds (signed, 8 bytes) then nanoseconds (4 bytes), both
// big-endian. Bytes rather than a map, since every document carries two and
// a frame limits how many containers it holds (frame.h).
inline constexpr quint64 kTimestamp = 0x4f560003;
// [latitude, longitude]: geographic coordinates.
inline constexpr quint64 kGeoPoint = 103;
// text: a document's full path.
inline constexpr quint64 kReference = 0x4f560001;
// [kind: text, operand]: a field transform; kind is "serverTimestamp",
// "delete", "arrayUnion" / "arrayRemove" (operand: the elements' array) or
// "increment" (operand: an integer or a double).
inline constexpr quint64 kTransform = 0x4f560002;
} // namespace tags

} // namespace wire
